"""Vector classes: construction, components, text form, normalize, what the
classes lack, and the arithmetic and equality operators."""
import copy
import decimal
import fractions
import gc
import math
import pickle
import struct
import unittest

import orvoengine as oe
from orvoengine import Vec2, Vec3, Vec4, iVec2, iVec3, iVec4, uVec2, uVec3, uVec4

FLOAT_CLASSES = (Vec2, Vec3, Vec4)
INT_CLASSES = (iVec2, iVec3, iVec4)
UINT_CLASSES = (uVec2, uVec3, uVec4)
ALL_CLASSES = FLOAT_CLASSES + INT_CLASSES + UINT_CLASSES
SIZE = {cls: int(cls.__name__[-1]) for cls in ALL_CLASSES}
NAMES = "xyzw"
INF = math.inf


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def comps(v):
    return tuple(getattr(v, n) for n in NAMES[: SIZE[type(v)] if type(v) in SIZE else SIZE[type(v).__mro__[1]]])


def same_floats(a, b):
    """Component tuples equal, NaN matching NaN and zeros matching by sign."""
    return len(a) == len(b) and all(
        (math.isnan(x) and math.isnan(y)) or (x == y and math.copysign(1, x) == math.copysign(1, y))
        for x, y in zip(a, b)
    )


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class IntOnly:
    def __int__(self):
        return 5


class FloatOnly:
    def __float__(self):
        return 2.5


class MyVec2(Vec2):
    pass


class MyIVec2(iVec2):
    pass


class RegistrationTest(unittest.TestCase):
    def test_registered_first(self):
        # The module dictionary keeps registration order.
        names = [name for name in vars(oe) if not name.startswith("__")]
        self.assertEqual(names[:15], ["length", "length2", "distance", "distance2", "dot", "orientedAngle",
                                      "Vec2", "Vec3", "Vec4", "iVec2", "iVec3", "iVec4", "uVec2", "uVec3", "uVec4"])

    def test_classes_live_in_the_module(self):
        for cls in ALL_CLASSES:
            with self.subTest(cls=cls.__name__):
                self.assertIs(getattr(oe, cls.__name__), cls)
                self.assertEqual(cls.__module__, "orvoengine")

    def test_constructor_overload_order(self):
        def sig(cls, *types):
            args = ", ".join(f"arg{i}: {t}" for i, t in enumerate(types))
            return f"__init__(self: orvoengine.{cls}, {args}) -> None"

        cases = {
            "Vec2": [("float",), ("float", "float")],
            "Vec3": [("float",), ("float", "orvoengine.Vec2"), ("orvoengine.Vec2", "float"), ("float",) * 3],
            "Vec4": [
                ("float",),
                ("float", "float", "orvoengine.Vec2"),
                ("float", "orvoengine.Vec2", "float"),
                ("orvoengine.Vec2", "float", "float"),
                ("orvoengine.Vec2", "orvoengine.Vec2"),
                ("float", "orvoengine.Vec3"),
                ("orvoengine.Vec3", "float"),
                ("float",) * 4,
            ],
            "iVec3": [("int",), ("int", "orvoengine.iVec2"), ("orvoengine.iVec2", "int"), ("int",) * 3],
            "uVec4": [
                ("int",),
                ("int", "int", "orvoengine.uVec2"),
                ("int", "orvoengine.uVec2", "int"),
                ("orvoengine.uVec2", "int", "int"),
                ("orvoengine.uVec2", "orvoengine.uVec2"),
                ("int", "orvoengine.uVec3"),
                ("orvoengine.uVec3", "int"),
                ("int",) * 4,
            ],
        }
        for name, overloads in cases.items():
            with self.subTest(cls=name):
                doc = getattr(oe, name).__init__.__doc__
                lines = [line for line in doc.splitlines() if line[:1].isdigit()]
                expected = [f"{i + 1}. {sig(name, *types)}" for i, types in enumerate(overloads)]
                self.assertEqual(lines, expected)

    def test_operator_methods(self):
        for cls in ALL_CLASSES:
            with self.subTest(cls=cls.__name__):
                for name in ("__eq__", "__add__", "__iadd__", "__sub__", "__isub__", "__mul__", "__imul__",
                             "__rmul__", "__truediv__", "__repr__"):
                    self.assertIn(name, cls.__dict__)
                doc = cls.__mul__.__doc__
                scalar = "float" if cls in FLOAT_CLASSES else "int"
                self.assertLess(doc.index(f"arg0: orvoengine.{cls.__name__}"), doc.index(f"arg0: {scalar}"))

    def test_what_the_classes_lack(self):
        missing = ("__len__", "__getitem__", "__setitem__", "__iter__", "__bool__", "__ne__", "__lt__", "__le__",
                   "__gt__", "__ge__", "__neg__", "__pos__", "__abs__", "__radd__", "__rsub__", "__rtruediv__",
                   "__itruediv__", "__floordiv__", "__mod__", "__getstate__", "__setstate__", "__reduce__",
                   "__str__", "__dict__", "__hash__")
        for cls in ALL_CLASSES:
            with self.subTest(cls=cls.__name__):
                for name in missing:
                    if name == "__hash__":
                        self.assertIsNone(cls.__hash__)
                    else:
                        self.assertNotIn(name, cls.__dict__, name)
                self.assertEqual(hasattr(cls, "normalize"), cls in FLOAT_CLASSES)


class ConstructionTest(unittest.TestCase):
    def test_overloads(self):
        cases = [
            (Vec2, (5,), (5.0, 5.0)),
            (Vec2, (1, 2), (1.0, 2.0)),
            (Vec3, (5,), (5.0, 5.0, 5.0)),
            (Vec3, (1, Vec2(2, 3)), (1.0, 2.0, 3.0)),
            (Vec3, (Vec2(1, 2), 3), (1.0, 2.0, 3.0)),
            (Vec3, (1.0, 2.0, 3.0), (1.0, 2.0, 3.0)),
            (Vec4, (7.5,), (7.5,) * 4),
            (Vec4, (1, 2, Vec2(3, 4)), (1.0, 2.0, 3.0, 4.0)),
            (Vec4, (1, Vec2(2, 3), 4), (1.0, 2.0, 3.0, 4.0)),
            (Vec4, (Vec2(1, 2), 3, 4), (1.0, 2.0, 3.0, 4.0)),
            (Vec4, (Vec2(1, 2), Vec2(3, 4)), (1.0, 2.0, 3.0, 4.0)),
            (Vec4, (1, Vec3(2, 3, 4)), (1.0, 2.0, 3.0, 4.0)),
            (Vec4, (Vec3(1, 2, 3), 4), (1.0, 2.0, 3.0, 4.0)),
            (Vec4, (1, 2, 3, 4), (1.0, 2.0, 3.0, 4.0)),
            (iVec4, (-1,), (-1,) * 4),
            (iVec3, (iVec2(1, 2), 3), (1, 2, 3)),
            (iVec4, (1, iVec3(2, 3, 4)), (1, 2, 3, 4)),
            (iVec4, (iVec2(1, 2), iVec2(3, 4)), (1, 2, 3, 4)),
            (uVec3, (1, uVec2(2, 3)), (1, 2, 3)),
            (uVec4, (uVec3(1, 2, 3), 4), (1, 2, 3, 4)),
            (uVec4, (1, 2, 3, 4), (1, 2, 3, 4)),
            # Python subclasses are accepted where a vector is expected.
            (Vec3, (MyVec2(1, 2), 3), (1.0, 2.0, 3.0)),
            (iVec4, (MyIVec2(1, 2), 3, 4), (1, 2, 3, 4)),
        ]
        for cls, args, expected in cases:
            with self.subTest(cls=cls.__name__, args=args):
                v = cls(*args)
                self.assertIs(type(v), cls)
                self.assertEqual(comps(v), expected)
                for c in comps(v):
                    self.assertIs(type(c), float if cls in FLOAT_CLASSES else int)

    def test_refused_arguments(self):
        cases = [
            (Vec2, ()),
            (Vec2, (Vec2(1, 2),)),
            (Vec2, ((1, 2),)),
            (Vec2, ([1, 2],)),
            (Vec2, (None, 1)),
            (Vec2, ("1", 2)),
            (Vec2, (1, 2, 3)),
            (Vec3, (iVec2(1, 2), 3)),
            (Vec3, (Vec3(1, 2, 3),)),
            (Vec3, (1, 2)),
            (Vec4, (1, 2, 3)),
            (Vec4, (Vec2(1, 2), Vec3(1, 2, 3))),
            (Vec4, (1, Vec4(1, 2, 3, 4))),
            (Vec2, (10 ** 400, 0)),
            (Vec2, (IntOnly(), 0)),
            (iVec2, (1.0, 2)),
            (iVec2, (2.0, 1)),
            (iVec2, (2 ** 31, 0)),
            (iVec2, (-2 ** 31 - 1, 0)),
            (iVec2, (2 ** 64, 0)),
            (iVec2, (FloatOnly(), 0)),
            (iVec2, ("1", 0)),
            (iVec3, (Vec2(1, 2), 3)),
            (iVec3, (uVec2(1, 2), 3)),
            (uVec2, (-1, 0)),
            (uVec2, (2 ** 32, 0)),
            (uVec2, (1.0, 0)),
            (uVec3, (iVec2(1, 2), 3)),
        ]
        for cls, args in cases:
            with self.subTest(cls=cls.__name__, args=args):
                with self.assertRaises(TypeError):
                    cls(*args)

    def test_float_scalars(self):
        cases = [
            (0.1, 0.10000000149011612),
            (16777217, 16777216.0),
            (2 ** 64, float(2 ** 64)),
            (1e39, INF),
            (-1e39, -INF),
            # 2**128 - 2**103 lies half-way between the largest float and 2**128.
            (math.nextafter(2.0 ** 128 - 2.0 ** 103, 0), 3.4028234663852886e38),
            (2.0 ** 128 - 2.0 ** 103, INF),
            (-(2.0 ** 128 - 2.0 ** 103), -INF),
            (1e-50, 0.0),
            (-1e-50, -0.0),
            (True, 1.0),
            (Index(3), 3.0),
            (FloatOnly(), 2.5),
            (decimal.Decimal("0.1"), 0.10000000149011612),
            (float("nan"), math.nan),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertTrue(same_floats((Vec2(value, 0).x,), (expected,)))
                v = Vec2(0, 0)
                v.y = value
                self.assertTrue(same_floats((v.y,), (expected,)))

    def test_float_subclass_without_conversion(self):
        class MyFloat(float):
            pass

        self.assertEqual(comps(Vec3(MyFloat(1.5), Vec2(2, 3))), (1.5, 2.0, 3.0))

    def test_integer_scalars(self):
        cases = [
            (iVec2, -2 ** 31, -2 ** 31),
            (iVec2, 2 ** 31 - 1, 2 ** 31 - 1),
            (iVec2, True, 1),
            (iVec2, Index(-7), -7),
            (iVec2, IntOnly(), 5),
            (uVec2, 2 ** 32 - 1, 4294967295),
            (uVec2, 0, 0),
            (uVec2, Index(9), 9),
            (uVec2, IntOnly(), 5),
            (iVec2, decimal.Decimal("-2.7"), -2),
            (uVec2, fractions.Fraction(7, 2), 3),
        ]
        for cls, value, expected in cases:
            with self.subTest(cls=cls.__name__, value=value):
                v = cls(value, 0)
                self.assertEqual(v.x, expected)
                v.y = value
                self.assertEqual(v.y, expected)

    def test_component_setters(self):
        v = Vec2(1, 2)
        v.x = 3
        self.assertEqual(comps(v), (3.0, 2.0))
        refused = [
            (iVec2(1, 2), 1.5),
            (iVec2(1, 2), 2.0),
            (iVec2(1, 2), 2 ** 31),
            (uVec2(1, 2), -1),
            (uVec2(1, 2), 2 ** 32),
            (Vec2(1, 2), "3"),
            (Vec2(1, 2), None),
            (Vec2(1, 2), 10 ** 400),
            (Vec4(1, 2, 3, 4), Vec2(1, 2)),
        ]
        for v, value in refused:
            for name in NAMES[: SIZE[type(v)]]:
                with self.subTest(cls=type(v).__name__, component=name, value=value):
                    before = comps(v)
                    with self.assertRaises(TypeError):
                        setattr(v, name, value)
                    self.assertEqual(comps(v), before)

    def test_every_component_is_its_own(self):
        for cls in ALL_CLASSES:
            n = SIZE[cls]
            with self.subTest(cls=cls.__name__):
                v = cls(*range(1, n + 1))
                for i, name in enumerate(NAMES[:n]):
                    setattr(v, name, 10 + i)
                self.assertEqual(comps(v), tuple(10 + i for i in range(n)))
                self.assertFalse(hasattr(v, NAMES[n]) if n < 4 else False)

    def test_non_finite_values_are_kept(self):
        v = Vec3(INF, -INF, math.nan)
        self.assertEqual(v.x, INF)
        self.assertEqual(v.y, -INF)
        self.assertTrue(math.isnan(v.z))


class TextFormTest(unittest.TestCase):
    def test_repr(self):
        big = -3.4028234663852886e38
        cases = [
            (Vec2(1, 2), "vec2(1.000000, 2.000000)"),
            (Vec3(-0.0, 0.5, 2), "vec3(-0.000000, 0.500000, 2.000000)"),
            (Vec2(0.1, 1e10), "vec2(0.100000, 10000000000.000000)"),
            (Vec4(1e-7, -1e-7, 0.0000005, 123.4567891), "vec4(0.000000, -0.000000, 0.000000, 123.456787)"),
            (Vec2(INF, -INF), "vec2(inf, -inf)"),
            (iVec3(1, -2, 3), "ivec3(1, -2, 3)"),
            (iVec2(-2 ** 31, 2 ** 31 - 1), "ivec2(-2147483648, 2147483647)"),
            (iVec4(0), "ivec4(0, 0, 0, 0)"),
            (uVec4(1, 2, 3, 4294967295), "uvec4(1, 2, 3, 4294967295)"),
            (uVec2(7), "uvec2(7, 7)"),
            (uVec3(1, 2, 3), "uvec3(1, 2, 3)"),
            (Vec4(big), "vec4(" + ", ".join(["%f" % big] * 4) + ")"),
        ]
        for v, text in cases:
            with self.subTest(text=text):
                self.assertEqual(repr(v), text)
                self.assertEqual(str(v), text)
        self.assertEqual(len(repr(Vec4(big))), 200)
        self.assertIn(repr(Vec2(math.nan, 0)), ("vec2(nan, 0.000000)", "vec2(-nan, 0.000000)"))


class NormalizeTest(unittest.TestCase):
    def test_results(self):
        nan = math.nan
        cases = [
            (Vec2(3, 4), (0.6000000238418579, 0.800000011920929)),
            (Vec2(0, 0), (nan, nan)),
            (Vec2(1e20, 0), (0.0, 0.0)),
            (Vec2(-1e20, 1e20), (-0.0, 0.0)),
            (Vec2(1e-30, 0), (INF, nan)),
            (Vec3(0, 0, 2), (0.0, 0.0, 1.0)),
            (Vec3(1, 2, 2), (f32(1 * f32(1 / 3)), f32(2 * f32(1 / 3)), f32(2 * f32(1 / 3)))),
            (Vec4(1, 1, 1, 1), (0.5, 0.5, 0.5, 0.5)),
        ]
        for v, expected in cases:
            with self.subTest(v=repr(v)):
                before = comps(v)
                n = v.normalize()
                self.assertIs(type(n), type(v))
                self.assertIsNot(n, v)
                self.assertTrue(same_floats(comps(n), expected), repr(n))
                self.assertEqual(comps(v), before)

    def test_reciprocal_then_multiply(self):
        # x * (1 / sqrt(x*x)) in single precision, which differs from x / sqrt(x*x)
        # for some values: 41 * f32(1 / 41) rounds to 0.99999994.
        for x in (41, 47, 55):
            with self.subTest(x=x):
                self.assertEqual(Vec2(x, 0).normalize().x, f32(x * f32(1 / x)))
                self.assertNotEqual(Vec2(x, 0).normalize().x, 1.0)

    def test_subclass_gives_plain_vector(self):
        self.assertIs(type(MyVec2(3, 4).normalize()), Vec2)

    def test_integer_classes_have_none(self):
        for cls in INT_CLASSES + UINT_CLASSES:
            with self.subTest(cls=cls.__name__):
                with self.assertRaises(AttributeError):
                    cls(3, 4, *[0] * (SIZE[cls] - 2)).normalize()


class MissingFeaturesTest(unittest.TestCase):
    def test_unhashable(self):
        for cls in ALL_CLASSES:
            with self.subTest(cls=cls.__name__):
                v = cls(1)
                with self.assertRaises(TypeError):
                    hash(v)
                with self.assertRaises(TypeError):
                    {v}
                with self.assertRaises(TypeError):
                    {v: 1}

    def test_attributes(self):
        v = Vec2(1, 2)
        with self.assertRaises(AttributeError):
            v.foo = 1
        with self.assertRaises(AttributeError):
            v.z = 1
        with self.assertRaises(AttributeError):
            del v.x
        self.assertEqual(comps(v), (1.0, 2.0))

    def test_no_sequence_protocol(self):
        v = Vec2(1, 2)
        with self.assertRaises(TypeError):
            a, b = v
        with self.assertRaises(TypeError):
            v[0]
        with self.assertRaises(TypeError):
            len(v)
        with self.assertRaises(TypeError):
            list(v)
        with self.assertRaises(TypeError):
            memoryview(v)

    def test_always_true(self):
        self.assertTrue(bool(Vec2(0, 0)))
        self.assertTrue(bool(uVec4(0)))

    def test_no_pickling_or_copying(self):
        for v in (Vec2(1, 2), iVec3(1), uVec4(2)):
            with self.subTest(v=repr(v)):
                with self.assertRaises(TypeError):
                    pickle.dumps(v)
                with self.assertRaises(TypeError):
                    copy.copy(v)
                with self.assertRaises(TypeError):
                    copy.deepcopy(v)

    def test_subclass_must_call_init(self):
        class Broken(Vec2):
            def __init__(self):
                pass

        with self.assertRaises(TypeError):
            Broken()

    def test_subclass_instances(self):
        v = MyVec2(1, 2)
        v.tag = "subclasses may add attributes"
        self.assertEqual(comps(v), (1.0, 2.0))
        self.assertEqual(repr(v), "vec2(1.000000, 2.000000)")
        del v
        gc.collect()


class ObjectLifeTest(unittest.TestCase):
    def test_init_again_changes_the_object(self):
        v = Vec3(1, 2, 3)
        Vec3.__init__(v, 4.0, Vec2(5, 6))
        self.assertEqual(comps(v), (4.0, 5.0, 6.0))

    def test_keywords_are_refused(self):
        for call in (lambda: Vec2(x=1, y=2), lambda: Vec2(1, y=2), lambda: iVec3(1, 2, z=3)):
            with self.assertRaises(TypeError):
                call()

    def test_subclass_instances_mix_with_the_class(self):
        a, b = MyVec2(1, 2), Vec2(3, 4)
        for result in (a + b, b + a, a - b, b - a, a * b, b * a, 2 * a, a * 2, a / 2):
            self.assertIs(type(result), Vec2)
        self.assertEqual(comps(b - a), (2.0, 2.0))
        self.assertTrue(a == Vec2(1, 2) and Vec2(1, 2) == a and not a != Vec2(1, 2))
        self.assertEqual(oe.dot(a, b), 11.0)
        self.assertEqual(comps(Vec3(a, 3)), (1.0, 2.0, 3.0))

    def test_engine_calls_take_subclass_instances_and_return_copies(self):
        class MyVec3(Vec3):
            pass

        camera = oe.Camera()
        camera.targetPosition = MyVec3(1, 2, 3)
        first = camera.targetPosition
        self.assertIs(type(first), Vec3)
        self.assertEqual(comps(first), (1.0, 2.0, 3.0))
        first.x = 9
        self.assertEqual(comps(camera.targetPosition), (1.0, 2.0, 3.0))
        self.assertIsNot(camera.targetPosition, camera.targetPosition)
        for wrong in (Vec4(1), iVec3(1), (1, 2, 3), None):
            with self.assertRaises(TypeError):
                camera.targetPosition = wrong

    def test_objects_are_freed(self):
        import weakref

        v = Vec2(1, 2)
        ref = weakref.ref(v)
        del v
        gc.collect()
        self.assertIsNone(ref())


class OperatorResultsTest(unittest.TestCase):
    def test_table(self):
        nan = math.nan
        cases = [
            (lambda: Vec2(1, 2) + Vec2(3, 4), Vec2, (4.0, 6.0)),
            (lambda: Vec2(1, 2) - Vec2(3, 5), Vec2, (-2.0, -3.0)),
            (lambda: Vec2(1, 2) * Vec2(3, 4), Vec2, (3.0, 8.0)),
            (lambda: Vec2(1, 2) * 2, Vec2, (2.0, 4.0)),
            (lambda: 2 * Vec2(1, 2), Vec2, (2.0, 4.0)),
            (lambda: Vec2(1, 2) * 0.5, Vec2, (0.5, 1.0)),
            (lambda: Vec2(1, 2) / 2, Vec2, (0.5, 1.0)),
            (lambda: Vec2(5, 9) / 3, Vec2, (1.6666666269302368, 3.0)),
            (lambda: Vec2(0.1, 0) * 3, Vec2, (0.30000001192092896, 0.0)),
            (lambda: Vec2(0.1, 0) + Vec2(0.2, 0), Vec2, (f32(f32(0.1) + f32(0.2)), 0.0)),
            (lambda: Vec2(1, -1) / 0.0, Vec2, (INF, -INF)),
            (lambda: Vec2(0, 1) / 0, Vec2, (nan, INF)),
            (lambda: Vec2(3e38, -3e38) + Vec2(3e38, -3e38), Vec2, (INF, -INF)),
            (lambda: Vec3(1, 2, 3) * Vec3(2, 2, 2), Vec3, (2.0, 4.0, 6.0)),
            (lambda: Vec4(1, 2, 3, 4) / 4, Vec4, (0.25, 0.5, 0.75, 1.0)),
            (lambda: iVec2(2147483647, 0) + iVec2(1, 0), iVec2, (-2147483648, 0)),
            (lambda: iVec2(-2147483648, 0) - iVec2(1, 0), iVec2, (2147483647, 0)),
            (lambda: iVec2(65536, -3) * iVec2(65536, 5), iVec2, (0, -15)),
            (lambda: iVec2(2 ** 30, 3) * 4, iVec2, (0, 12)),
            (lambda: -3 * iVec2(2 ** 30, 3), iVec2, (2 ** 30, -9)),
            (lambda: iVec2(7, -7) / 2, iVec2, (3, -3)),
            (lambda: iVec2(7, -7) / -2, iVec2, (-3, 3)),
            (lambda: iVec2(-2 ** 31 + 1, 6) / -1, iVec2, (2 ** 31 - 1, -6)),
            (lambda: iVec3(1, 2, 3) - iVec3(3, 2, 1), iVec3, (-2, 0, 2)),
            (lambda: iVec4(1, 2, 3, 4) * 2, iVec4, (2, 4, 6, 8)),
            (lambda: uVec2(0, 0) - uVec2(1, 0), uVec2, (4294967295, 0)),
            (lambda: uVec2(4294967295, 1) + uVec2(1, 1), uVec2, (0, 2)),
            (lambda: uVec2(2 ** 31, 3) * 2, uVec2, (0, 6)),
            (lambda: uVec2(65536, 7) * uVec2(65536, 3), uVec2, (0, 21)),
            (lambda: uVec2(1, 2) * 2, uVec2, (2, 4)),
            (lambda: uVec2(7, 8) / 2, uVec2, (3, 4)),
            (lambda: uVec2(4294967295, 8) / 2, uVec2, (2147483647, 4)),
            (lambda: uVec3(1, 2, 3) * uVec3(3), uVec3, (3, 6, 9)),
            (lambda: uVec4(10) / 3, uVec4, (3, 3, 3, 3)),
            # Plain operators make a vector of the bound class, not of the subclass.
            (lambda: MyVec2(1, 2) + Vec2(1, 1), Vec2, (2.0, 3.0)),
            (lambda: Vec2(1, 1) - MyVec2(1, 2), Vec2, (0.0, -1.0)),
            (lambda: MyVec2(1, 2) * 2, Vec2, (2.0, 4.0)),
            (lambda: 2 * MyVec2(1, 2), Vec2, (2.0, 4.0)),
            (lambda: MyIVec2(4, 6) / 2, iVec2, (2, 3)),
        ]
        for i, (expression, cls, expected) in enumerate(cases):
            with self.subTest(case=i):
                result = expression()
                self.assertIs(type(result), cls)
                if cls in FLOAT_CLASSES:
                    self.assertTrue(same_floats(comps(result), expected), repr(result))
                else:
                    self.assertEqual(comps(result), expected)

    def test_every_class(self):
        for cls in ALL_CLASSES:
            n = SIZE[cls]
            with self.subTest(cls=cls.__name__):
                a = cls(*range(2, n + 2))
                b = cls(*[2] * n)
                self.assertEqual(comps(a + b), tuple(i + 2 for i in range(2, n + 2)))
                self.assertEqual(comps(a - b), tuple(i - 2 for i in range(2, n + 2)))
                self.assertEqual(comps(a * b), tuple(i * 2 for i in range(2, n + 2)))
                self.assertEqual(comps(a * 3), tuple(i * 3 for i in range(2, n + 2)))
                self.assertEqual(comps(3 * a), tuple(i * 3 for i in range(2, n + 2)))
                self.assertEqual(comps(a / 2), tuple((i / 2 if cls in FLOAT_CLASSES else i // 2)
                                                     for i in range(2, n + 2)))
                self.assertEqual(comps(a), tuple(range(2, n + 2)))
                self.assertEqual(comps(b), (2,) * n)
                self.assertTrue(a == cls(*range(2, n + 2)))
                for i in range(n):
                    other = list(range(2, n + 2))
                    other[i] += 1
                    self.assertFalse(a == cls(*other))

    def test_scalar_order_does_not_matter(self):
        for s in (0.1, 3.3, -7.25, 1e30):
            for x in (0.3, 1.7, -2.9, 1e10):
                with self.subTest(s=s, x=x):
                    self.assertEqual((Vec2(x, 1) * s).x, (s * Vec2(x, 1)).x)
                    self.assertEqual((Vec2(x, 1) * s).x, f32(f32(x) * f32(s)))

    def test_division_is_a_true_division(self):
        for x, s in ((5, 3), (1, 10), (7, 0.3), (2.5, 7)):
            with self.subTest(x=x, s=s):
                self.assertEqual((Vec2(x, 0) / s).x, f32(f32(x) / f32(s)))

    def test_integer_division_by_zero(self):
        for v in (iVec2(1, 2), iVec3(0), iVec4(-5), uVec2(1, 2), uVec3(0), uVec4(9)):
            with self.subTest(v=repr(v)):
                before = comps(v)
                with self.assertRaises(ZeroDivisionError):
                    v / 0
                with self.assertRaises(ZeroDivisionError):
                    v /= 0
                self.assertEqual(comps(v), before)

    def test_quotient_outside_32_bits(self):
        for v in (iVec2(-2 ** 31, 6), iVec3(1, 2, -2 ** 31), iVec4(-2 ** 31)):
            with self.subTest(v=repr(v)):
                before = comps(v)
                with self.assertRaisesRegex(ZeroDivisionError, "overflow"):
                    v / -1
                with self.assertRaises(ZeroDivisionError):
                    v /= -1
                self.assertEqual(comps(v), before)


class InPlaceTest(unittest.TestCase):
    def test_in_place_forms_change_the_object(self):
        cases = [
            (Vec2(1, 2), lambda a: a.__iadd__(Vec2(1, 1)), (2.0, 3.0)),
            (Vec2(1, 2), lambda a: a.__isub__(Vec2(1, 1)), (0.0, 1.0)),
            (Vec2(1, 2), lambda a: a.__imul__(2.0), (2.0, 4.0)),
            (Vec2(1, 2), lambda a: a.__imul__(2), (2.0, 4.0)),
            (iVec2(2147483647, 1), lambda a: a.__iadd__(iVec2(1, 1)), (-2147483648, 2)),
            (iVec3(1, 2, 3), lambda a: a.__imul__(-2), (-2, -4, -6)),
            (uVec2(0, 5), lambda a: a.__isub__(uVec2(1, 1)), (4294967295, 4)),
            (uVec4(1), lambda a: a.__imul__(3), (3, 3, 3, 3)),
        ]
        for a, op, expected in cases:
            with self.subTest(v=repr(a)):
                result = op(a)
                self.assertIs(result, a)
                self.assertEqual(comps(a), expected)

    def test_aliases_see_in_place_changes(self):
        a = Vec2(1, 2)
        b = a
        a += Vec2(1, 1)
        self.assertIs(a, b)
        self.assertEqual(comps(b), (2.0, 3.0))
        a -= Vec2(1, 1)
        self.assertIs(a, b)
        a *= 2.0
        self.assertIs(a, b)
        self.assertEqual(comps(b), (2.0, 4.0))

    def test_fallbacks_make_new_objects(self):
        a = Vec2(1, 2)
        b = a
        a = a + Vec2(1, 1)
        self.assertIsNot(a, b)
        self.assertEqual(comps(b), (1.0, 2.0))
        for statement in ("a *= Vec2(2, 2)", "a /= 2.0"):
            with self.subTest(statement=statement):
                scope = {"a": Vec2(1, 2), "Vec2": Vec2}
                b = scope["a"]
                exec(statement, scope)
                self.assertIsNot(scope["a"], b)
                self.assertIs(type(scope["a"]), Vec2)
                self.assertEqual(comps(b), (1.0, 2.0))
        a = Vec2(1, 2)
        a *= Vec2(2, 3)
        self.assertEqual(comps(a), (2.0, 6.0))
        a /= 2
        self.assertEqual(comps(a), (1.0, 3.0))

    def test_in_place_keeps_the_subclass(self):
        a = MyVec2(1, 2)
        b = a
        a += Vec2(1, 1)
        self.assertIs(a, b)
        self.assertIs(type(a), MyVec2)


class OperatorRefusalTest(unittest.TestCase):
    def test_type_errors(self):
        cases = [
            "Vec2(1, 2) + Vec3(1, 2, 3)",
            "Vec2(1, 2) + 1",
            "1 + Vec2(1, 2)",
            "Vec2(1, 2) - 1",
            "1 - Vec2(1, 2)",
            "Vec2(1, 2) + (1, 2)",
            "Vec2(1, 2) + iVec2(1, 2)",
            "iVec2(1, 2) + uVec2(1, 2)",
            "Vec2(1, 2) + None",
            "-Vec2(1, 2)",
            "+Vec2(1, 2)",
            "abs(Vec2(1, 2))",
            "Vec2(1, 2) / Vec2(1, 2)",
            "1 / Vec2(1, 2)",
            "Vec2(1, 2) // 2",
            "Vec2(1, 2) % 2",
            "Vec2(1, 2) < Vec2(2, 3)",
            "Vec2(1, 2) >= Vec2(2, 3)",
            "Vec2(1, 2) * '2'",
            "Vec2(1, 2) * 10 ** 400",
            "Vec2(1, 2) * iVec2(1, 2)",
            "iVec2(1, 2) * 2.0",
            "2.0 * iVec2(1, 2)",
            "iVec2(1, 2) / 2.0",
            "iVec2(1, 2) * 2 ** 31",
            "uVec2(1, 2) * -1",
            "-1 * uVec2(1, 2)",
            "uVec2(1, 2) / -1",
            "uVec2(1, 2) * 2 ** 32",
            "Vec3(1, 2, 3) * Vec2(1, 2)",
            "Vec4(1) * Vec4(1) * Vec3(1)",
        ]
        scope = {cls.__name__: cls for cls in ALL_CLASSES}
        for expression in cases:
            with self.subTest(expression=expression):
                with self.assertRaises(TypeError):
                    eval(expression, scope)

    def test_in_place_type_errors_leave_the_object(self):
        cases = [
            ("a += 1", Vec2(1, 2)),
            ("a -= Vec3(1)", Vec2(1, 2)),
            ("a *= 'x'", Vec2(1, 2)),
            ("a *= 2.0", iVec2(1, 2)),
            ("a *= -1", uVec2(1, 2)),
            ("a /= iVec2(1, 2)", iVec2(1, 2)),
        ]
        for statement, a in cases:
            with self.subTest(statement=statement, a=repr(a)):
                scope = {cls.__name__: cls for cls in ALL_CLASSES}
                scope["a"] = a
                before = comps(a)
                with self.assertRaises(TypeError):
                    exec(statement, scope)
                self.assertIs(scope["a"], a)
                self.assertEqual(comps(a), before)

    def test_not_implemented_is_returned(self):
        v = Vec2(1, 2)
        for name, other in (("__eq__", (1, 2)), ("__add__", 1), ("__iadd__", Vec3(1)), ("__sub__", None),
                            ("__isub__", iVec2(1)), ("__mul__", "2"), ("__imul__", Vec2(1)),
                            ("__rmul__", Vec2(1)), ("__truediv__", Vec2(1))):
            with self.subTest(name=name):
                self.assertIs(getattr(v, name)(other), NotImplemented)
        self.assertIs(iVec2(1).__mul__(1.5), NotImplemented)
        self.assertIs(uVec2(1).__truediv__(-2), NotImplemented)


class EqualityTest(unittest.TestCase):
    def test_table(self):
        nan = math.nan
        cases = [
            (Vec2(1, 2), Vec2(1, 2), True),
            (Vec2(1, 2), Vec2(1, 3), False),
            (Vec2(1, 2), Vec2(0, 2), False),
            (Vec2(0.0, 1.0), Vec2(-0.0, 1.0), True),
            (Vec2(INF, 1), Vec2(INF, 1), True),
            (Vec2(1, 2), MyVec2(1, 2), True),
            (Vec3(1, 2, 3), Vec3(1, 2, 4), False),
            (Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 5), False),
            (Vec2(1, 2), iVec2(1, 2), False),
            (iVec2(1, 2), uVec2(1, 2), False),
            (Vec2(1, 2), (1, 2), False),
            (Vec2(1, 2), None, False),
            (Vec2(1, 2), Vec3(1, 2, 0), False),
            (iVec4(-1), iVec4(-1), True),
            (uVec3(2 ** 32 - 1), uVec3(2 ** 32 - 1), True),
        ]
        for a, b, expected in cases:
            with self.subTest(a=repr(a), b=repr(b)):
                self.assertIs(a == b, expected)
                self.assertIs(a != b, not expected)
                self.assertIs(b == a, expected)

    def test_nan_is_never_equal(self):
        v = Vec2(math.nan, 0)
        self.assertFalse(v == v)
        self.assertTrue(v != v)
        self.assertFalse(Vec3(1, 2, math.nan) == Vec3(1, 2, math.nan))


if __name__ == "__main__":
    unittest.main()
