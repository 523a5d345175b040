"""Objects made by a class's __new__ alone, without their constructor: every
method, operator and property of every class of the module refuses them with
TypeError, and no call can end the interpreter."""
import textwrap
import unittest

import orvoengine as oe
from testkit.children import run_python

NOT_CALLED = "__init__() was not called"

# The walk runs in a child interpreter, which prints each member before
# touching it: if a call ends the process, the last line names the culprit.
WALK = textwrap.dedent(
    r'''
    import sys
    import orvoengine as oe

    OPERATORS = {
        "__repr__": repr, "__str__": str, "__eq__": lambda o: o == o, "__ne__": lambda o: o != o,
        "__lt__": lambda o: o < o, "__add__": lambda o: o + o, "__sub__": lambda o: o - o,
        "__mul__": lambda o: o * o, "__truediv__": lambda o: o / o, "__neg__": lambda o: -o,
        "__iadd__": lambda o: o.__iadd__(o), "__len__": len, "__getitem__": lambda o: o[0],
        "__iter__": iter, "__bool__": bool, "__contains__": lambda o: 0 in o, "__hash__": hash,
    }
    SKIPPED = {"__init__", "__new__", "__doc__", "__module__", "__dict__", "__weakref__"}

    def engine_classes():
        for name in sorted(dir(oe)):
            value = getattr(oe, name)
            if isinstance(value, type) and value.__module__ == "orvoengine":
                yield value

    def expect_refusal(label, action):
        print(label, flush=True)
        try:
            action()
        except TypeError as error:
            if "__init__() was not called" not in str(error):
                print("WRONG-ERROR", label, repr(str(error)), flush=True)
            return
        except Exception as error:
            print("WRONG-ERROR", label, type(error).__name__, repr(str(error)), flush=True)
            return
        print("NO-ERROR", label, flush=True)

    def walk(cls):
        obj = cls.__new__(cls)
        members = {}
        for klass in reversed(cls.__mro__):
            if klass.__module__ == "orvoengine":
                members.update(vars(klass))
        for name, member in sorted(members.items()):
            if name in SKIPPED or isinstance(member, type):
                continue
            label = cls.__name__ + "." + name
            if isinstance(member, property):
                expect_refusal(label + " (get)", lambda: getattr(obj, name))
                if member.fset is not None:
                    expect_refusal(label + " (set)", lambda: setattr(obj, name, None))
            elif isinstance(member, staticmethod):
                # No self: the object goes in as an argument instead.
                expect_refusal(label + " (argument)", lambda: getattr(cls, name)(obj))
            elif callable(member):
                expect_refusal(label, lambda: getattr(obj, name)())
                if name in OPERATORS:
                    expect_refusal(label + " (operator)", lambda: OPERATORS[name](obj))
        print(cls.__name__ + " (buffer)", flush=True)
        try:
            memoryview(obj)
        except TypeError as error:
            if "bytes-like" not in str(error) and "__init__() was not called" not in str(error):
                print("WRONG-ERROR", cls.__name__, "buffer", repr(str(error)), flush=True)
        else:
            print("NO-ERROR", cls.__name__, "buffer", flush=True)
        return len(members)

    count = 0
    classes = list(engine_classes())
    for cls in classes:
        count += walk(cls)
    print("WALKED", len(classes), count, flush=True)
    '''
)


class UnconstructedObjectTest(unittest.TestCase):
    def test_every_member_of_every_class_refuses_an_unconstructed_object(self):
        result = run_python(["-X", "faulthandler", "-c", WALK])
        lines = result.stdout.splitlines()
        self.assertEqual(result.returncode, 0, "the walk ended the interpreter at: %s\n%s" % (
            lines[-1] if lines else "(start)", result.stderr[-2000:]))
        problems = [line for line in lines if line.startswith(("NO-ERROR", "WRONG-ERROR"))]
        self.assertEqual(problems, [])
        walked = [line for line in lines if line.startswith("WALKED")]
        self.assertEqual(len(walked), 1)
        _, nb_classes, nb_members = walked[0].split()
        # Every class of the module took part, with its members.
        self.assertGreaterEqual(int(nb_classes), 30)
        self.assertGreater(int(nb_members), 300)

    def test_calls_named_in_reports(self):
        cases = [
            (lambda: oe.Delegate.__new__(oe.Delegate).broadcast(), "Delegate"),
            (lambda: oe.Delegate.__new__(oe.Delegate).bind(print), "Delegate"),
            (lambda: oe.TestManager.__new__(oe.TestManager).getElements(), "TestManager"),
            (lambda: oe.Heightmap.__new__(oe.Heightmap).getHeight(oe.Vec2(0.5, 0.5)), "Heightmap"),
            (lambda: oe.UnitAsset.__new__(oe.UnitAsset).load(), "UnitAsset"),
            (lambda: oe.AnimatedUnitAsset.__new__(oe.AnimatedUnitAsset).getNbSteps(0), "AnimatedUnitAsset"),
            (lambda: oe.Unit.__new__(oe.Unit).setTarget(oe.Vec2(1, 1)), "Unit"),
            (lambda: oe.UnitManager.__new__(oe.UnitManager).getVisibleTypes(1), "UnitManager"),
            (lambda: repr(oe.Vec4.__new__(oe.Vec4)), "Vec4"),
            (lambda: oe.Color.__new__(oe.Color) == oe.Color(0, 0, 0), "Color"),
            (lambda: oe.Camera.__new__(oe.Camera).currentPosition, "Camera"),
            (lambda: memoryview(oe.SDL_Event.__new__(oe.SDL_Event)), "SDL_Event"),
            # As an argument rather than as self.
            (lambda: oe.Vec2(1.0, 2.0) + oe.Vec2.__new__(oe.Vec2), "Vec2"),
            (lambda: oe.length(oe.Vec3.__new__(oe.Vec3)), "Vec3"),
            (lambda: oe.Camera(oe.Camera.__new__(oe.Camera)), "Camera"),
            (lambda: oe.Chrono.__new__(oe.Chrono).getElapsedTime(), "Chrono"),
        ]
        for action, name in cases:
            with self.subTest(name=name):
                with self.assertRaises(TypeError) as caught:
                    action()
                self.assertEqual(str(caught.exception).split(":")[0], name + ".__init__() was not called")

    def test_script_subclasses_are_guarded_and_late_construction_works(self):
        class Point(oe.Vec2):
            pass

        with self.assertRaises(TypeError) as caught:
            Point.__new__(Point).x
        self.assertTrue(str(caught.exception).startswith("Point." + NOT_CALLED))
        late = oe.Vec2.__new__(oe.Vec2)
        late.__init__(1.0, 2.0)
        self.assertEqual((late.x, late.y), (1.0, 2.0))
        self.assertEqual(late + oe.Vec2(1.0, 1.0), oe.Vec2(2.0, 3.0))


if __name__ == "__main__":
    unittest.main()
