"""End to end with real input: xdotool drags a rectangle over units in the
engine's window; a listener turns the drag events into a rectangle for the
unit selector's `select`, and sends the selection with `moveSelection` to the
ground point `screenToWorldPos` finds under a pixel. The steps are driven by
the projection and by the events, never by the time between frames."""
import shutil
import struct
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase
from testkit.screen import xdotool

LEFT, TOP = 200, 150  # where the window is put (no window manager on the test display)
SIZE = (320, 240)
TARGET_PIXEL = (160, 50)


class DragSelect(oe.EventListener_):
    """Selects the units inside each finished left drag, then sends them to
    the ground under TARGET_PIXEL."""

    def __init__(self, manager, scene):
        super().__init__(manager)
        self.scene = scene
        self.start = None

    def handleEvent_(self, window, event):
        kind = struct.unpack_from("<I", event)[0]
        if kind == oe.EVENT_DRAG_BEGIN:
            x, y, dx, dy = struct.unpack_from("<iiii", event, 20)
            self.start = (x - dx, y - dy)
            self.scene.drag_begun = True
            return True
        if kind == oe.EVENT_DRAG_END and self.start is not None:
            x, y = struct.unpack_from("<ii", event, 20)
            sx, sy = self.start
            self.scene.on_drag((sx, sy, x, y))
            return True
        return False


class Scene:
    def __init__(self):
        self.window = oe.Window_(oe.iVec4(LEFT, TOP, *SIZE))
        self.window.minFPSForAcceleratedSim = 0
        ground = self.window.create(oe.Heightmap, oe.iVec2(20, 20))
        ground.setColors([oe.Color(90, 90, 90, 255)] * (21 * 21))
        self.ground = ground
        self.units = self.window.create(oe.UnitManager, ground)
        self.units.baseUnitSizeFactor = 0.1
        self.selector = self.window.create(oe.UnitSelector, self.units)
        self.events = self.window.create(oe.EventManager_)
        self.timers = self.window.create(oe.TimerManager)
        self.events.create(DragSelect, self)
        camera = self.window.camera
        camera.targetPosition = oe.Vec3(10, 2, 12)
        camera.targetDirection = oe.Vec3(0, 8, -12)
        asset = oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(10, 20))
        self.picked = [self.units.create(oe.Unit, asset, oe.Vec2(x, 10)) for x in (8.5, 10, 11.5)]
        self.other = self.units.create(oe.Unit, asset, oe.Vec2(6, 15))
        for unit in self.picked + [self.other]:
            unit.canBeSelected = True
            unit.speed = 4.0
        self.phase = "waiting for the projection"
        self.steps_after = 0
        self.steps_dragging = 0
        self.drag_begun = False
        self.released = False
        self.drag = None
        self.selected = None
        self.target = None
        self.timers.addTimer(self.tick, 0.0, True)

    def tick(self):
        if self.phase == "waiting for the projection":
            if all(u.screenRect.z > 0 for u in self.picked + [self.other]):
                self.drag_over_picked()
                self.phase = "dragging"
        elif self.phase == "dragging":
            if self.drag_begun and not self.released:
                # The button is released in a later frame than the press: the
                # drag detector reads the button state SDL has at the time.
                xdotool("mouseup", 1)
                self.released = True
                return
            # Input sent before the window could take it is lost: drag again.
            self.steps_dragging += 1
            if not self.drag_begun and self.steps_dragging % 60 == 0 and self.steps_dragging <= 300:
                xdotool("mouseup", 1)
                self.drag_over_picked()
        elif self.phase == "moving":
            self.steps_after += 1
            if self.steps_after == 40:
                self.window.close()

    def drag_over_picked(self):
        rects = [u.screenRect for u in self.picked]
        left = min(r.x for r in rects) - 4
        right = max(r.x + r.z for r in rects) + 4
        top = min(r.y for r in rects) - 4
        bottom = max(r.y + r.w for r in rects) + 4
        self.expected_rect = (left, top, right, bottom)
        # From the bottom right to the top left: a reversed rectangle.
        xdotool("mousemove", LEFT + right, TOP + bottom)
        xdotool("mousedown", 1)
        xdotool("mousemove", LEFT + (left + right) // 2, TOP + (top + bottom) // 2)
        xdotool("mousemove", LEFT + left, TOP + top)

    def on_drag(self, drag):
        sx, sy, x, y = drag
        self.drag = drag
        self.selector.select(oe.iVec4(sx, sy, x - sx, y - sy), False)
        self.selected = self.selector.selection
        self.target = self.window.camera.screenToWorldPos(oe.iVec2(*TARGET_PIXEL))
        self.selector.moveSelection(self.target)
        self.phase = "moving"


@unittest.skipUnless(shutil.which("xdotool"), "xdotool is needed to drive real input")
class DragSelectionTest(ContextTestCase):
    def test_drag_selects_and_sends_units(self):
        xdotool("mousemove", 0, 0)
        scene = Scene()
        starts = [u.position for u in scene.picked]
        other_start = scene.other.position
        try:
            scene.window.run(3000)
        finally:
            xdotool("mouseup", 1)
        self.assertEqual(scene.phase, "moving", "the drag never arrived")
        left, top, right, bottom = scene.expected_rect
        self.assertEqual(scene.drag, (right, bottom, left, top))
        self.assertEqual([id(u) for u in scene.selected], [id(u) for u in scene.picked])
        # The ground point under a pixel near the top of the view lies north
        # of the units, on the map.
        target = scene.target
        self.assertTrue(0 <= target.x <= 20 and 10 < target.y <= 20, target)
        for unit, start in zip(scene.picked, starts):
            self.assertEqual(unit.getTargetPosition(), target)
            self.assertLess(oe.distance(unit.position, target), oe.distance(start, target) - 1.0)
        self.assertEqual(scene.other.position, other_start)
        self.assertRaises(RuntimeError, scene.other.getTargetPosition)


if __name__ == "__main__":
    unittest.main()
