"""Color: constructors and their overload order, hex texts, float channels,
properties, equality and what the class lacks."""
import copy
import decimal
import fractions
import math
import pickle
import struct
import unittest

import orvoengine
from orvoengine import Color

RANGE_MESSAGE = ("Parameter out of bounds, please enter float values between 0 and 1 or int values between 0 "
                 "and 255")
FORMAT_MESSAGE = "Wrong format, please enter a RGB or RGBA hex color code (e.g. #FFFFFF or #FFFFFFFF)"
STOI_MESSAGE = "invalid stoi argument"


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def channel(x):
    """The channel a float gives: trunc(f32(x) * 255) in single precision, low 8 bits."""
    product = f32(f32(x) * 255.0) if math.isfinite(x) and abs(x) < 1e30 else x * 255.0
    if math.isnan(product) or not (-2 ** 31 <= product < 2 ** 31):
        return 0
    return int(product) & 0xFF


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class RegistrationTest(unittest.TestCase):
    def test_place_in_the_module(self):
        # The module dictionary keeps registration order: "Color" follows the
        # core classes up to the clocks and precedes the rest of the engine.
        names = [name for name in vars(orvoengine) if not name.startswith("__")]
        position = names.index("Color")
        for before in ("Vec2", "uVec4", "ManagedElement", "Manager", "Camera", "Component", "Context", "Window_",
                       "Clock", "Chrono"):
            if before in names:
                self.assertLess(names.index(before), position, before)
        for after in ("Delegate", "Timer", "TimerManager", "SDL_Event", "EventListener_", "EventManager_",
                      "Heightmap", "Unit", "UnitManager", "UIElement", "UIManager_", "Texture"):
            if after in names:
                self.assertGreater(names.index(after), position, after)


class IntOnly:
    def __int__(self):
        return 5


class ConstructorTest(unittest.TestCase):
    def test_consequence_table(self):
        nan = math.nan
        cases = [
            ((), (0, 0, 0, 0)),
            ((255, 128, 0), (255, 128, 0, 255)),
            ((1, 1, 1), (1, 1, 1, 255)),
            ((0, 0, 0), (0, 0, 0, 255)),
            ((1.0, 1.0, 1.0), (255, 255, 255, 255)),
            ((0.0, 0.0, 0.0), (0, 0, 0, 255)),
            ((0.5, 0.5, 0.5), (127, 127, 127, 255)),
            ((1, 0.5, 0), (255, 127, 0, 255)),
            ((0, 0, 0, 0.5), (0, 0, 0, 127)),
            ((255, 0, 0, 128), (255, 0, 0, 128)),
            ((0.999, 0.0, 0.0), (254, 0, 0, 255)),
            ((0.0, 0.0, 0.0, 0.0), (0, 0, 0, 0)),
            ((nan, 0.0, 0.0), (0, 0, 0, 255)),
            ((1.00000001, 0.0, 0.0), (255, 0, 0, 255)),  # rounds to 1.0 first
            ((-1e-50, 0.0, 0.0), (0, 0, 0, 255)),  # rounds to -0.0 first
            ((True, False, True), (1, 0, 1, 255)),
            ((Index(10), Index(20), Index(30)), (10, 20, 30, 255)),
            # Numbers that are neither ints nor floats take the float forms.
            ((decimal.Decimal("0.5"),) * 3, (127, 127, 127, 255)),
            ((fractions.Fraction(1, 2), 1, 0, fractions.Fraction(1, 4)), (127, 255, 0, 63)),
            (("#40872d",), (64, 135, 45, 255)),
            (("#40872d80",), (64, 135, 45, 128)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(Color(*args).rgba, expected)

    def test_range_errors(self):
        cases = [
            (256, 0, 0),
            (300, 0, 0),
            (-1, 0, 0),
            (0, 0, 0, 256),
            (255, 255, 255, 1.0),
            (1.5, 0.0, 0.0),
            (0.0, 0.0, 0.0, -0.1),
            (math.inf, 0.0, 0.0),
            (0.0, -math.inf, 0.0),
            (1.0000001, 0.0, 0.0),
        ]
        for args in cases:
            with self.subTest(args=args):
                with self.assertRaises(ValueError) as caught:
                    Color(*args)
                self.assertEqual(str(caught.exception), RANGE_MESSAGE)

    def test_type_errors(self):
        cases = [
            (1, 2),
            (1,),
            (1.0,),
            ("#40872d", 1),
            (1, 2, 3, 4, 5),
            ("1", "2", "3"),
            (None, 0, 0),
            ((1, 2, 3),),
            (10 ** 400, 0, 0),
            (1 + 2j, 0, 0),
            (IntOnly(), 0, 0),
        ]
        for args in cases:
            with self.subTest(args=args):
                with self.assertRaises(TypeError):
                    Color(*args)

    def test_no_keywords(self):
        with self.assertRaises(TypeError):
            Color(r=1, g=2, b=3)

    def test_overload_order(self):
        lines = [line for line in Color.__init__.__doc__.splitlines() if line[:1].isdigit()]
        self.assertEqual(lines, [
            "1. __init__(self: orvoengine.Color) -> None",
            "2. __init__(self: orvoengine.Color, arg0: str) -> None",
            "3. __init__(self: orvoengine.Color, arg0: int, arg1: int, arg2: int) -> None",
            "4. __init__(self: orvoengine.Color, arg0: int, arg1: int, arg2: int, arg3: int) -> None",
            "5. __init__(self: orvoengine.Color, arg0: float, arg1: float, arg2: float) -> None",
            "6. __init__(self: orvoengine.Color, arg0: float, arg1: float, arg2: float, arg3: float) -> None",
        ])


class HexTest(unittest.TestCase):
    def test_texts(self):
        cases = [
            ("#FFFFFF", (255, 255, 255, 255)),
            ("#ffffff", (255, 255, 255, 255)),
            ("#aBcDeF", (171, 205, 239, 255)),
            ("#000000", (0, 0, 0, 255)),
            ("#00000000", (0, 0, 0, 0)),
            ("#12345678", (0x12, 0x34, 0x56, 0x78)),
            ("#1G2H3I", (1, 2, 3, 255)),
            ("#-1-1-1", (255, 255, 255, 255)),
            ("# F+F F", (15, 15, 15, 255)),
            ("#\tF\nF\x0bF", (15, 15, 15, 255)),
            ("#-F0000", (241, 0, 0, 255)),
            ("#0x0000", (0, 0, 0, 255)),  # "0x" is a 0 followed by a stop
            ("#FFFFFF1z", (255, 255, 255, 1)),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(Color(text).rgba, expected)

    def test_wrong_format(self):
        for text in ("#FFF", "FFFFFF", "FFFFFFFF0", "", "#", "#FFFFFFF", "#FFFFFFFFF", " #FFFFFF", "#FFFFFF\x00",
                     "#FFFFFFFFFF"):
            with self.subTest(text=text):
                with self.assertRaises(ValueError) as caught:
                    Color(text)
                self.assertEqual(str(caught.exception), FORMAT_MESSAGE)
        # Seven bytes, but not starting with "#".
        with self.assertRaises(ValueError) as caught:
            Color("FFFFFFF")
        self.assertEqual(str(caught.exception), FORMAT_MESSAGE)

    def test_field_without_digits(self):
        for text in ("#GG0000", "#00GG00", "#0000GG", "#000000GG", "#  0000", "#-G0000", "#+-0000", "#00\x00000"):
            with self.subTest(text=text):
                with self.assertRaises(ValueError) as caught:
                    Color(text)
                self.assertEqual(str(caught.exception), STOI_MESSAGE)

    def test_utf8_length(self):
        # "é" is two bytes in UTF-8: seven bytes pass the format check and the
        # field conversion then fails; six characters of which one is "é" are
        # eight bytes and fail the format check.
        cases = [("#é1234", STOI_MESSAGE), ("#12é34", STOI_MESSAGE), ("#123456é", STOI_MESSAGE),
                 ("#é12345", FORMAT_MESSAGE), ("#€12345", STOI_MESSAGE)]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaises(ValueError) as caught:
                    Color(text)
                self.assertEqual(str(caught.exception), message)


class FloatChannelTest(unittest.TestCase):
    def test_float_view(self):
        self.assertEqual(Color(0, 0, 0, 0).rf, 0.0)
        self.assertEqual(Color(255, 0, 0).rf, 1.0)
        self.assertEqual(Color(128, 0, 0).rf, 0.501960813999176)
        for value in range(256):
            self.assertEqual(Color(value, value, value, value).rgbaf, (f32(value / 255),) * 4)

    def test_round_trip_of_every_channel(self):
        c = Color()
        for value in range(256):
            c.rgba = (value, value, value, value)
            c.rf = c.rf
            c.gf = c.gf
            c.bf = c.bf
            c.af = c.af
            self.assertEqual(c.rgba, (value,) * 4)
            c.rgbaf = c.rgbaf
            self.assertEqual(c.rgba, (value,) * 4)
            self.assertEqual(Color(*c.rgbaf).rgba, (value,) * 4)

    def test_setters_wrap_without_range_check(self):
        cases = [(2.0, 254), (1.5, 126), (-0.5, 129), (1.0, 255), (0.5, 127), (0.999, 254), (-1.0, 1),
                 (math.nan, 0), (math.inf, 0), (-math.inf, 0), (1e10, 0), (-1e10, 0), (3, 253), (True, 255),
                 (8421504.0, channel(8421504.0))]
        for value, expected in cases:
            for name in ("rf", "gf", "bf", "af"):
                with self.subTest(value=value, name=name):
                    c = Color(9, 9, 9, 9)
                    setattr(c, name, value)
                    self.assertEqual(getattr(c, name[0]), expected)
                    self.assertEqual(c.rgba.count(9), 3)
        c = Color()
        c.rgbf = (2.0, 1.5, -0.5)
        self.assertEqual(c.rgba, (254, 126, 129, 0))
        c.rgbaf = [0.5, 1, -1.0, 2.0]
        self.assertEqual(c.rgba, (127, 255, 1, 254))

    def test_channel_rule_matches_the_model(self):
        for i in range(-300, 600):
            x = i / 256
            with self.subTest(x=x):
                c = Color()
                c.rf = x
                self.assertEqual(c.r, channel(x))


class PropertyTest(unittest.TestCase):
    def test_byte_properties(self):
        c = Color(1, 2, 3, 4)
        self.assertEqual((c.r, c.g, c.b, c.a), (1, 2, 3, 4))
        for name, value in (("r", 255), ("g", 0), ("b", Index(7)), ("a", True)):
            setattr(c, name, value)
        self.assertEqual(c.rgba, (255, 0, 7, 1))

    def test_byte_setters_refuse(self):
        for value in (256, -1, 1.0, 0.5, "1", None, 2 ** 64, IntOnly(), decimal.Decimal(1)):
            for name in ("r", "g", "b", "a"):
                with self.subTest(value=value, name=name):
                    c = Color(1, 2, 3, 4)
                    with self.assertRaises(TypeError):
                        setattr(c, name, value)
                    self.assertEqual(c.rgba, (1, 2, 3, 4))

    def test_float_setters_refuse(self):
        for value in ("0.5", None, 10 ** 400, 1j):
            with self.subTest(value=value):
                c = Color(1, 2, 3, 4)
                with self.assertRaises(TypeError):
                    c.rf = value
                self.assertEqual(c.rgba, (1, 2, 3, 4))

    def test_tuple_properties(self):
        c = Color(10, 20, 30, 40)
        self.assertEqual(c.rgb, (10, 20, 30))
        self.assertEqual(c.rgba, (10, 20, 30, 40))
        self.assertEqual(c.rgbf, (f32(10 / 255), f32(20 / 255), f32(30 / 255)))
        self.assertEqual(c.rgbaf, (f32(10 / 255), f32(20 / 255), f32(30 / 255), f32(40 / 255)))
        for value in (c.rgb, c.rgba, c.rgbf, c.rgbaf):
            self.assertIs(type(value), tuple)
        c.rgba = [1, 2, 3, 4]
        self.assertEqual(c.rgba, (1, 2, 3, 4))
        c.rgb = (5, 6, 7)
        self.assertEqual(c.rgba, (5, 6, 7, 4))
        c.rgbf = [1, 0.0, 0.5]
        self.assertEqual(c.rgba, (255, 0, 127, 4))
        c.rgbaf = (0.0, 0.0, 0.0, 1.0)
        self.assertEqual(c.rgba, (0, 0, 0, 255))

    def test_tuple_setters_refuse(self):
        cases = [
            ("rgb", (1, 2)),
            ("rgb", (1, 2, 3, 4)),
            ("rgb", (1, 2, 256)),
            ("rgb", (1, 2, 3.0)),
            ("rgb", 5),
            ("rgb", None),
            ("rgb", {1, 2, 3}),
            ("rgba", (1, 2, 3)),
            ("rgba", [1, 2, 3, -1]),
            ("rgbf", (0.5, 0.5)),
            ("rgbf", (0.5, 0.5, "x")),
            ("rgbaf", (0.5, 0.5, 0.5)),
            ("rgbaf", (0.5, 0.5, 0.5, None)),
        ]
        for name, value in cases:
            with self.subTest(name=name, value=value):
                c = Color(1, 2, 3, 4)
                with self.assertRaises(TypeError):
                    setattr(c, name, value)
                self.assertEqual(c.rgba, (1, 2, 3, 4))

    def test_no_other_attributes(self):
        c = Color()
        with self.assertRaises(AttributeError):
            c.foo = 1
        with self.assertRaises(AttributeError):
            del c.r
        with self.assertRaises(AttributeError):
            c.hex


class EqualityTest(unittest.TestCase):
    def test_table(self):
        cases = [
            (Color(1, 2, 3), Color(1, 2, 3), True),
            (Color(1, 2, 3), Color(1, 2, 3, 254), False),
            (Color(1, 2, 3), Color(0, 2, 3), False),
            (Color(1, 2, 3), Color(1, 0, 3), False),
            (Color(1, 2, 3), Color(1, 2, 0), False),
            (Color(), Color(0, 0, 0, 0), True),
            (Color("#ffffff"), Color(1.0, 1.0, 1.0), True),
            (Color(0, 0, 0), (0, 0, 0, 255), False),
            (Color(), None, False),
            (Color(), 0, False),
        ]
        for a, b, expected in cases:
            with self.subTest(a=a, b=b):
                self.assertIs(a == b, expected)
                self.assertIs(a != b, not expected)
                self.assertIs(b == a, expected)
        self.assertIs(Color().__eq__(None), NotImplemented)

    def test_no_ordering(self):
        with self.assertRaises(TypeError):
            Color() < Color()

    def test_unhashable(self):
        self.assertIsNone(Color.__hash__)
        with self.assertRaises(TypeError):
            hash(Color())
        with self.assertRaises(TypeError):
            {Color()}


class MissingFeaturesTest(unittest.TestCase):
    def test_default_text(self):
        self.assertNotIn("__repr__", Color.__dict__)
        self.assertTrue(repr(Color()).startswith("<orvoengine.Color object at 0x"))

    def test_no_pickling_or_copying(self):
        with self.assertRaises(TypeError):
            pickle.dumps(Color())
        with self.assertRaises(TypeError):
            copy.copy(Color())


if __name__ == "__main__":
    unittest.main()
