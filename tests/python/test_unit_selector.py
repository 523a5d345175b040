"""The unit selector from Python: picking, rectangle selection with and
without a filter, selection editing, the camera and movement commands, live
vector views, the text error without a UI manager, and the selection's weak
hold on its units. Queries that need the projection run from a timer while
the window runs; a frame has projected the units once their screen
rectangles are no longer zero."""
import gc
import os
import tempfile
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase

SIZE = (240, 180)


class SelectorWorld:
    """A 20 x 20 map seen from (10, 0, 1.5) looking north and slightly down;
    plain 10 x 20 sprites at 0.1 world units per pixel (1 x 2 units)."""

    def __init__(self, cells=(20, 20)):
        self.window = oe.Window_(oe.iVec2(*SIZE))
        self.window.minFPSForAcceleratedSim = 0
        self.heightmap = self.window.create(oe.Heightmap, oe.iVec2(*cells))
        self.units = self.window.create(oe.UnitManager, self.heightmap)
        self.units.baseUnitSizeFactor = 0.1
        self.selector = self.window.create(oe.UnitSelector, self.units)
        self.timers = self.window.create(oe.TimerManager)
        self.asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(10, 20))
        camera = self.window.camera
        camera.targetPosition = oe.Vec3(10, 0, 1.5)
        camera.targetDirection = oe.Vec3(0, 1, -0.1)

    def unit(self, x, y, selectable=True):
        unit = self.units.create(oe.Unit, self.asset, oe.Vec2(x, y))
        unit.canBeSelected = selectable
        return unit

    def run_projected(self, probe, body, max_steps=2000):
        """Runs the window and calls body() from a simulation step once a
        frame has projected `probe`, then closes the window."""
        done = []

        def tick():
            if not done and probe.screenRect.z != 0:
                done.append(True)
                try:
                    body()
                finally:
                    self.window.close()

        self.timers.addTimer(tick, 0.0, True)
        self.window.run(max_steps)
        if not done:
            raise AssertionError("the units were never projected")

    def release(self):
        self.__dict__.clear()
        gc.collect()


def edges(rect):
    return (min(rect.x, rect.x + rect.z), max(rect.x, rect.x + rect.z),
            min(rect.y, rect.y + rect.w), max(rect.y, rect.y + rect.w))


def ids(units):
    return [id(u) for u in units]


class SelectorWorldCase(ContextTestCase):
    """A case with a fresh SelectorWorld in self.world."""

    def setUp(self):
        super().setUp()
        self.world = SelectorWorld()

    def tearDown(self):
        self.world.release()
        super().tearDown()


class PickingTest(SelectorWorldCase):
    def test_picking(self):
        w = self.world
        far = w.unit(11.75, 14)   # on the same line of sight as `near`, behind it, first in order
        near = w.unit(11, 8)
        lone = w.unit(6, 10)
        hidden = w.unit(14, 10, selectable=False)
        at_eye = w.unit(10, 0.5)  # 1.58 from the eye: inside the near plane
        results = {}

        def body():
            rects = {name: u.screenRect for name, u in
                     [("far", far), ("near", near), ("lone", lone), ("hidden", hidden), ("eye", at_eye)]}
            results["rects"] = rects
            # Depth: a point inside both rectangles picks the nearer unit.
            f, n = edges(rects["far"]), edges(rects["near"])
            left, right = max(f[0], n[0]), min(f[1], n[1])
            top, bottom = max(f[2], n[2]), min(f[3], n[3])
            results["overlap"] = (right - left, bottom - top)
            results["depth"] = w.selector.getSelectableUnit(oe.iVec2((left + right) // 2, (top + bottom) // 2), 0)
            # 3 pixels right of the lone unit's rectangle.
            r = rects["lone"]
            point = oe.iVec2(r.x + r.z + 3, r.y + r.w // 2)
            results["3"] = w.selector.getSelectableUnit(point, 3.0)
            results["2.9"] = w.selector.getSelectableUnit(point, 2.9)
            # The unit at the eye sits at the window's centre with no size.
            results["eye"] = w.selector.getSelectableUnit(oe.iVec2(SIZE[0] // 2 + 1, SIZE[1] // 2), 1.5)
            w.selector.select(oe.iVec4(SIZE[0] // 2 - 5, SIZE[1] // 2 - 5, 10, 10), False)
            results["eye selected"] = w.selector.selection
            # With the unit at the eye unselectable nothing is left there
            # (the unselectable unit's zero rectangle is there too).
            at_eye.canBeSelected = False
            results["none"] = w.selector.getSelectableUnit(oe.iVec2(SIZE[0] // 2, SIZE[1] // 2), 1.5)

        w.run_projected(lone, body)
        rects = results["rects"]
        for name in ("far", "near", "lone"):
            self.assertGreater(rects[name].z, 0, name)
            self.assertGreater(rects[name].w, 0, name)
        self.assertEqual(rects["hidden"], oe.iVec4(SIZE[0] // 2, SIZE[1] // 2, 0, 0))
        self.assertEqual(rects["eye"], oe.iVec4(SIZE[0] // 2, SIZE[1] // 2, 0, 0))
        self.assertGreater(min(results["overlap"]), 0)
        self.assertIs(results["depth"], near)
        self.assertIs(results["3"], lone)
        self.assertIsNone(results["2.9"])
        self.assertIs(results["eye"], at_eye)
        self.assertEqual(ids(results["eye selected"]), ids([at_eye]))
        self.assertIsNone(results["none"])


class RectangleSelectionTest(SelectorWorldCase):
    def test_rectangles_filters_and_duplicates(self):
        w = self.world
        a = w.unit(8, 10)
        b = w.unit(12, 10)
        hidden = w.unit(10, 10, selectable=False)
        gone = w.unit(10, 12)
        gone.delete()
        sel = w.selector
        out = {}

        def body():
            ra, rb = a.screenRect, b.screenRect
            la, ta = ra.x, ra.y
            # The area from a's top left to b's bottom right, given both ways.
            x1, y1 = rb.x + rb.z, rb.y + rb.w
            sel.select(oe.iVec4(la, ta, x1 - la, y1 - ta), False)
            out["forward"] = sel.selection
            sel.select(oe.iVec4(x1, y1, la - x1, ta - y1), False)
            out["reversed"] = sel.selection
            # Touching a's right edge, or its top edge, from outside.
            sel.select(oe.iVec4(ra.x + ra.z, ra.y, 5, ra.w), False)
            out["touch right"] = sel.selection
            sel.select(oe.iVec4(ra.x, ra.y - 5, ra.z, 5), False)
            out["touch top"] = sel.selection
            # One pixel inside selects.
            sel.select(oe.iVec4(ra.x + ra.z - 1, ra.y, 5, ra.w), False)
            out["inside"] = sel.selection
            # Adding with the same rectangle twice does not duplicate.
            sel.select(oe.iVec4(la, ta, x1 - la, y1 - ta), True)
            sel.select(oe.iVec4(la, ta, x1 - la, y1 - ta), True)
            out["added"] = sel.selection
            # The filter is asked about every selectable unit, inside or not.
            seen = []
            sel.select(oe.iVec4(ra.x, ra.y, 2, 2), False, lambda u: seen.append(u) or u is a)
            out["seen"], out["filtered"] = seen, sel.selection
            sel.select(oe.iVec4(la, ta, x1 - la, y1 - ta), False, lambda u: None)
            out["none filter"] = sel.selection
            # A filter that deletes a unit and clears the selection meanwhile.

            def meddle(u):
                sel.clearSelection()
                if u is a:
                    b.delete()
                return True
            sel.addToSelection(a)
            sel.select(oe.iVec4(la, ta, x1 - la, y1 - ta), True, meddle)
            out["meddled"] = sel.selection

            def boom(u):
                raise KeyError("filter")
            sel.addToSelection(a)
            try:
                sel.select(oe.iVec4(la, ta, x1 - la, y1 - ta), False, boom)
            except KeyError as e:
                out["raised"] = e
            out["after raise"] = sel.selection
            try:
                sel.select(oe.iVec4(la, ta, 1, 1), False, 42)
            except TypeError as e:
                out["not callable"] = e

        w.run_projected(a, body)
        self.assertEqual(ids(out["forward"]), ids([a, b]))
        self.assertEqual(ids(out["reversed"]), ids([a, b]))
        self.assertEqual(out["touch right"], [])
        self.assertEqual(out["touch top"], [])
        self.assertEqual(ids(out["inside"]), ids([a]))
        self.assertEqual(ids(out["added"]), ids([a, b]))
        self.assertEqual(ids(out["seen"]), ids([a, b]))
        self.assertEqual(ids(out["filtered"]), ids([a]))
        self.assertEqual(out["none filter"], [])
        self.assertEqual(ids(out["meddled"]), ids([a]))
        self.assertIn("filter", str(out["raised"]))
        self.assertEqual(out["after raise"], [])
        self.assertIsInstance(out.get("not callable"), TypeError)

    def test_filters_count_by_their_truth_value(self):
        # As with Python's filter(): any result counts by its truth value, and an error raised by
        # its __bool__ reaches the script as it was raised.
        w = self.world
        a = w.unit(8, 10)
        b = w.unit(12, 10)
        a.displayableText = "scout"
        error = LookupError("no truth value")

        class NoTruth:
            def __bool__(self):
                raise error

        filters = (("str", lambda u: u.displayableText, [a]), ("float", lambda u: u.speed + 1, [a, b]),
                   ("zero", lambda u: u.speed, []), ("list", lambda u: [u] if u is b else [], [b]),
                   ("raising __bool__", lambda u: NoTruth(), error))
        out = {}

        def body():
            for name, accept, _ in filters:
                try:
                    w.selector.select(oe.iVec4(0, 0, *SIZE), False, accept)
                    out["select", name] = w.selector.selection
                except LookupError as e:
                    out["select", name] = e
                try:
                    out["getElements", name] = w.units.getElements(accept)
                except LookupError as e:
                    out["getElements", name] = e

        w.run_projected(a, body)
        for name, _, expected in filters:
            for call in ("select", "getElements"):
                with self.subTest(call=call, filter=name):
                    got = out[call, name]
                    if expected is error:
                        self.assertIs(got, error)
                    else:
                        self.assertEqual(ids(got), ids(expected))


class SelectionEditingTest(ContextTestCase):
    def setUp(self):
        super().setUp()
        self.world = SelectorWorld(cells=(40, 40))

    def tearDown(self):
        self.world.release()
        super().tearDown()

    def test_editing_commands_and_properties(self):
        w = self.world
        sel = w.selector
        a, b, c = w.unit(10, 10), w.unit(20, 30), w.unit(5, 5)
        self.assertTrue(sel.isSelectionEmpty())
        sel.addToSelection(a)
        sel.addToSelection(a)
        sel.addToSelection(b)
        self.assertEqual(ids(sel.selection), ids([a, a, b]))
        sel.removeFromSelection(a)
        self.assertEqual(ids(sel.selection), ids([b]))
        sel.addToSelection(a)

        camera = oe.HeightmapCamera(w.heightmap)
        sel.goBackToSelection(camera)
        self.assertEqual(camera.aim2DPosition, oe.Vec2(15, 20))
        sel.moveSelection(oe.Vec2(3, 4))
        for unit in (a, b):
            self.assertEqual(unit.getTargetPosition(), oe.Vec2(3, 4))
        self.assertRaises(RuntimeError, c.getTargetPosition)

        # The mean is clamped to the map like the camera's own setter.
        far = w.unit(60, 30)
        sel.clearSelection()
        sel.addToSelection(far)
        sel.addToSelection(b)
        sel.goBackToSelection(camera)
        self.assertEqual(camera.aim2DPosition, oe.Vec2(40, 30))
        sel.clearSelection()
        sel.goBackToSelection(camera)
        self.assertEqual(camera.aim2DPosition, oe.Vec2(40, 30))

        # Unselectable units are accepted by addToSelection and pruned later.
        sel.addToSelection(b)
        sel.addToSelection(a)
        b.canBeSelected = False
        self.assertEqual(ids(sel.selection), ids([a]))
        b.canBeSelected = True
        sel.addToSelection(b)
        sel.deleteOneInSelection()
        self.assertEqual(ids(sel.selection), ids([b]))
        self.assertNotIn(id(a), ids(w.units.getElements()))
        sel.deleteOneInSelection()
        self.assertTrue(sel.isSelectionEmpty())
        sel.deleteOneInSelection()  # nothing left to delete

    def test_vector_views_flags_and_registration(self):
        sel = self.world.selector
        self.assertEqual(sel.selectionRectangle, oe.iVec4(-1, -1, -1, -1))
        self.assertEqual(sel.gaugeSize, oe.iVec2(20, 4))
        view = sel.selectionRectangle
        view.x = 5
        sel.gaugeSize.y = 9
        self.assertEqual(sel.selectionRectangle, oe.iVec4(5, -1, -1, -1))
        self.assertEqual(sel.gaugeSize, oe.iVec2(20, 9))
        sel.selectionRectangle = oe.iVec4(1, 2, 3, 4)
        self.assertEqual(view, oe.iVec4(1, 2, 3, 4))
        self.assertFalse(sel.displaySelectionRectangle)
        self.assertFalse(sel.displayUnitSelectionHitboxes)
        sel.displaySelectionRectangle = True
        self.assertTrue(sel.displaySelectionRectangle)
        self.assertTrue(issubclass(oe.UnitSelector, oe.Component))
        members = [k for k in oe.UnitSelector.__dict__ if not k.startswith("_") or k == "__init__"]
        self.assertEqual(members, [
            "__init__", "getSelectableUnit", "select", "clearSelection", "isSelectionEmpty", "addToSelection",
            "removeFromSelection", "deleteOneInSelection", "goBackToSelection", "moveSelection", "selection",
            "selectionRectangle", "gaugeSize", "displaySelectionRectangle", "displayUnitSelectionHitboxes"])
        with self.assertRaisesRegex(ValueError, "Invalid UnitManager object"):
            self.world.window.create(oe.UnitSelector, None)


class TextsAndLifetimeTest(ContextTestCase):
    def test_text_needs_a_ui_manager(self):
        world = SelectorWorld()
        try:
            unit = world.unit(10, 10)
            unit.displayableText = "hello"
            world.selector.addToSelection(unit)
            with self.assertRaisesRegex(RuntimeError,
                                        "^No UIManager attached to the window, cannot display in-game text$"):
                world.window.run(5)
        finally:
            world.release()

    def test_texts_go_to_one_in_game_text_of_the_ui_manager(self):
        previous = os.getcwd()
        with tempfile.TemporaryDirectory() as folder:
            os.chdir(folder)  # the UI layer may write its settings file here
            try:
                world = SelectorWorld()
                try:
                    ui = world.window.create(oe.UIManager_)

                    class FrameCounter(oe.UIElement):
                        frames = 0

                        def buildFrame(self):
                            FrameCounter.frames += 1

                    ui.create(FrameCounter)
                    unit = world.unit(10, 10)
                    unit.displayableText = "hello"
                    world.selector.addToSelection(unit)
                    seen = []

                    def tick():
                        if FrameCounter.frames >= 4 and not seen:
                            seen.append([type(e).__name__ for e in ui.getElements()])
                            world.window.close()

                    world.timers.addTimer(tick, 0.0, True)
                    world.window.run(5000)
                    # One in-game text made on first need and kept, not one per frame.
                    self.assertEqual(seen, [["FrameCounter", "InGameText"]])
                finally:
                    ui = unit = None
                    world.release()
                    gc.collect()  # the UI manager goes while the folder is still the temporary one
            finally:
                os.chdir(previous)

    def test_selection_holds_units_weakly(self):
        world = SelectorWorld()
        selector = world.selector
        units = [world.unit(8 + i, 10) for i in range(3)]
        for unit in units:
            selector.addToSelection(unit)
        units[0].delete()
        del units[0]
        gc.collect()
        self.assertEqual(len(selector.selection), 2)
        # Everything but the selector goes away: the units, their manager, the window.
        del units, unit
        world.release()
        gc.collect()
        self.assertEqual(selector.selection, [])
        self.assertTrue(selector.isSelectionEmpty())
        selector.deleteOneInSelection()
        selector.moveSelection(oe.Vec2(1, 1))
        with self.assertRaises(RuntimeError):
            selector.getSelectableUnit(oe.iVec2(1, 1), 5.0)
        with self.assertRaises(RuntimeError):
            selector.select(oe.iVec4(0, 0, 10, 10), False)


if __name__ == "__main__":
    unittest.main()
