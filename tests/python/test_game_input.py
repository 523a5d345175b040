"""The example game played as a player plays it: real mouse and keyboard input
through xdotool on the test display. A scripted player, run once per frame by a
real-time timer of the game, drags a rectangle over the squad, checks on a
screenshot that the selected units show their gauges, right-clicks a ground
point and waits until the squad has walked there, switches to edit mode,
raises the ground under the mouse, and quits with Escape. A second game goes
through the camera controls (wheel, arrows, the window's edge, rotation),
picking by a click, locking and centring the camera, an image button, and the
edit tools. Every wait is for a state of the game (read from the game's
objects), bounded by a number of frames, never by the time between frames."""
import os
import shutil
import sys
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase
from testkit.screen import find_window, take_screenshot, xdotool

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "examples"))
import game as example  # noqa: E402

LEFT, TOP = 100, 100
SIZE = (1024, 768)
WAIT = 1500           # frames any one state may take to come
EDIT_SKY_DIMMED = tuple(c * 140 // 255 for c in (120, 170, 230))  # the edit button's sky, tinted


def is_gauge_green(pixel):
    """The fill of a healthy unit's gauge; neither the terrain nor the sprites come near it."""
    return pixel[1] >= 235 and pixel[0] < 110 and pixel[2] < 110


def green_pixels(shot, rect):
    """Gauge-green pixels in the band where the gauge of a unit with screen rectangle `rect` is drawn."""
    x0, x1 = max(0, rect[0] - 14), min(SIZE[0], rect[0] + rect[2] + 14)
    y0, y1 = max(0, rect[1] - 14), min(SIZE[1], rect[1] + 8)
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if is_gauge_green(shot.pixel(x, y)))


def rect_of(unit):
    r = unit.screenRect
    return (r.x, r.y, r.z, r.w)


class Player:
    """The scripted player. `tick` runs once per frame and advances through the
    phases; `wait` counts the frames spent waiting for the current state."""

    def __init__(self, game):
        self.game = game
        self.phase = "settle"
        self.wait = 0
        self.window_id = None
        self.previous_rects = None
        self.failure = None
        self.record = {}

    def fail(self, message):
        self.failure = "%s (phase %s)" % (message, self.phase)
        self.game.window.close()

    def go(self, phase):
        self.phase = phase
        self.wait = 0

    def tick(self):
        if self.failure is not None:
            return
        self.wait += 1
        if self.wait > WAIT:
            self.fail("the game did not reach the awaited state in %d frames" % WAIT)
            return
        getattr(self, "phase_" + self.phase)()

    # -- selecting by a drag -------------------------------------------------

    def phase_settle(self):
        # The camera glides to its place: wait until the squad stands still on screen.
        if self.window_id is None:
            self.window_id = find_window(SIZE)
            return
        rects = [rect_of(u) for u in self.game.squad]
        stable = rects == self.previous_rects
        self.previous_rects = rects
        if not stable or any(r[2] <= 0 for r in rects):
            return
        self.record["before"] = take_screenshot(self.window_id)
        self.squad_rects = rects
        self.drag_over_squad()
        self.go("dragging")

    def drag_over_squad(self):
        left = min(r[0] for r in self.squad_rects) - 12
        right = max(r[0] + r[2] for r in self.squad_rects) + 12
        top = min(r[1] for r in self.squad_rects) - 12
        bottom = max(r[1] + r[3] for r in self.squad_rects) + 12
        self.record["drag"] = (left, top, right, bottom)
        # From the bottom right to the top left, as a player often drags.
        xdotool("mousemove", "--window", self.window_id, right, bottom)
        xdotool("mousedown", 1)
        xdotool("mousemove", "--window", self.window_id, (left + right) // 2, (top + bottom) // 2)
        xdotool("mousemove", "--window", self.window_id, left, top)

    def phase_dragging(self):
        if self.game.input.drag_start is not None:
            # The release comes in a later frame than the press: the drag
            # detector reads the button state SDL has when it polls.
            self.record["rectangle shown"] = self.game.selector.displaySelectionRectangle
            xdotool("mouseup", 1)
            self.go("released")
        elif self.wait % 100 == 0:
            # Input sent before the window could take it is lost: drag again.
            xdotool("mouseup", 1)
            self.drag_over_squad()

    def phase_released(self):
        if self.game.input.drag_start is None:
            self.record["selection"] = list(self.game.selector.selection)
            self.go("gauges")

    def phase_gauges(self):
        if self.wait < 5:  # a few frames drawn with the selection
            return
        self.record["after"] = take_screenshot(self.window_id)
        self.order_move()
        self.go("ordered")

    # -- sending the squad -------------------------------------------------------

    def order_move(self):
        """Right-clicks a ground pixel whose point the squad can walk to in a straight line."""
        camera, terrain = self.game.camera, self.game.terrain
        for pixel in ((760, 250), (820, 420), (700, 560), (600, 200), (860, 300)):
            point = camera.screenToWorldPos(oe.iVec2(*pixel))
            if all(walkable(terrain, u.position, point) and 4.0 < oe.distance(u.position, point) < 16.0
                   for u in self.game.squad):
                break
        else:
            self.fail("no reachable ground point among the candidate pixels")
            return
        self.record["target pixel"], self.record["expected point"] = pixel, point
        xdotool("mousemove", "--window", self.window_id, *pixel)
        xdotool("click", 3)

    def phase_ordered(self):
        if not self.game.orders:
            if self.wait % 100 == 0:
                xdotool("click", 3)
            return
        target = self.game.orders[0]
        if all(u.speed == 0.0 and oe.distance(u.position, target) < 1.0 for u in self.game.squad):
            self.record["arrived after steps"] = self.game.window.simulationTime
            xdotool("key", "Tab")
            self.go("edit_mode")

    # -- editing the ground ------------------------------------------------------

    def phase_edit_mode(self):
        if self.game.mode != "edit":
            if self.wait % 100 == 0:
                xdotool("key", "Tab")
            return
        xdotool("mousemove", "--window", self.window_id, 330, 330)
        self.previous_pointed = None
        self.go("pointing")

    def phase_pointing(self):
        p = self.game.ground_selector.pointedPos
        pointed = (p.x, p.y)
        stable = pointed == self.previous_pointed and self.wait > 3
        self.previous_pointed = pointed
        if not stable:
            return
        self.record["pointed"] = pointed
        self.record["pointed ground"] = self.game.camera.screenToWorldPos(oe.iVec2(330, 330))
        self.record["heights before"] = list(self.game.terrain.getHeights())
        xdotool("key", "r", "r", "r")
        self.go("raising")

    def phase_raising(self):
        if len(self.game.edits) >= 3:
            self.record["heights after"] = list(self.game.terrain.getHeights())
            xdotool("key", "Escape")
            self.go("quitting")

    def phase_quitting(self):
        if self.wait % 100 == 0:
            xdotool("key", "Escape")


def walkable(terrain, start, end):
    n = int(oe.distance(start, end) / 0.2) + 1
    return all(terrain.getIsNavigable(start + (end - start) * (i / n)) for i in range(n + 1))


class Script:
    """A list of (what, action, awaited state) run once per frame: each action
    is done once (and again every 100 frames while its state has not come,
    unless it holds a key), then the script waits for its state."""

    def __init__(self, game, steps):
        self.game = game
        self.steps = list(steps)
        self.started = False
        self.wait = 0
        self.done = []
        self.failure = None

    def tick(self):
        if self.failure is not None or not self.steps:
            return
        what, action, awaited, repeat = self.steps[0]
        if not self.started or (repeat and self.wait and self.wait % 100 == 0):
            action()
            self.started = True
        self.wait += 1
        if awaited():
            self.done.append(what)
            self.steps.pop(0)
            self.started = False
            self.wait = 0
        elif self.wait > WAIT:
            self.failure = "%s: the awaited state did not come in %d frames" % (what, WAIT)
            self.game.window.close()


@unittest.skipUnless(shutil.which("xdotool") and shutil.which("xwd"), "xdotool and xwd drive and watch the game")
class PlayTheGameTest(ContextTestCase):
    def test_select_order_edit_quit(self):
        xdotool("mousemove", 0, 0)  # the pointer starts outside the window
        with example.temporary_folder() as folder:
            game = example.Game(folder, window_rect=(LEFT, TOP) + SIZE)
            player = Player(game)
            game.timers.addAbsoluteTimer(player.tick, 0.0, True)
            try:
                game.run()  # no step limit: the player quits with Escape
            finally:
                xdotool("mouseup", 1, check=False)
            self.check(game, player)

    def check(self, game, player):
        self.assertIsNone(player.failure)
        self.assertEqual(game.quit_reason, "escape")
        record = player.record
        squad = game.squad

        # The drag drew the selection rectangle and selected the squad.
        self.assertTrue(record["rectangle shown"])
        selected = {id(u) for u in record["selection"]}
        self.assertTrue({id(u) for u in squad} <= selected, "the squad was not selected")
        # Gauges appeared above the selected units, and only once they were selected.
        for rect in player.squad_rects:
            self.assertEqual(green_pixels(record["before"], rect), 0, rect)
            self.assertGreaterEqual(green_pixels(record["after"], rect), 8, rect)

        # The right click sent the selection to the ground point under the mouse, and it walked there.
        self.assertEqual(len(game.orders), 1)
        target = game.orders[0]
        self.assertLess(oe.distance(target, record["expected point"]), 0.5)
        for unit in squad:
            self.assertEqual(unit.getTargetPosition(), target)
            self.assertLess(oe.distance(unit.position, target), 1.0)

        # Three presses of R raised the ground under the frame, and nothing else.
        self.assertEqual([e[0] for e in game.edits], ["raise"] * 3)
        self.assertEqual({e[1] for e in game.edits}, {record["pointed"]})
        size = game.edits[0][2]
        px, py = int(record["pointed"][0]), int(record["pointed"][1])
        left, bottom = px - size[0] // 2, py - size[1] // 2
        under = {(x, y) for x in range(left, left + size[0] + 1) for y in range(bottom, bottom + size[1] + 1)}
        ny = example.MAP_CELLS[1] + 1
        before, after = record["heights before"], record["heights after"]
        for i, (h0, h1) in enumerate(zip(before, after)):
            vertex = (i // ny, i % ny)
            expected = h0 + 3 * example.RAISE_STEP if vertex in under else h0
            self.assertAlmostEqual(h1, expected, places=4, msg=vertex)
        # The frame stood where the mouse pointed the ground.
        pointed_ground = record["pointed ground"]
        self.assertLess(abs(pointed_ground.x - px), 2.5)
        self.assertLess(abs(pointed_ground.y - py), 2.5)


    def test_camera_picking_and_edit_tools(self):
        xdotool("mousemove", 0, 0)
        with example.temporary_folder() as folder:
            game = example.Game(folder, window_rect=(LEFT, TOP) + SIZE)
            camera, selector, frame = game.camera, game.selector, game.ground_selector
            seen = {}
            window_id = []

            def move(x, y):
                if not window_id:
                    window_id.append(find_window(SIZE))
                xdotool("mousemove", "--window", window_id[0], x, y)

            def remember(name, value):
                seen[name] = value
                return True

            def click_scout():
                r = rect_of(game.squad[2])
                seen["click"] = (r[0] + r[2] // 2, r[1] + r[3] // 2)
                move(*seen["click"])
                xdotool("click", 1)

            def aim():
                p = camera.aim2DPosition
                return (p.x, p.y)

            def frames(n):
                count = [0]

                def counted():
                    count[0] += 1
                    return count[0] >= n
                return counted

            def point_at_edit_button():
                # The edit button shows the hill picture, dimmed while command
                # mode is on: find its sky on the screen.
                shot = take_screenshot(window_id[0])
                sky = [(x, y) for y in range(60, 460, 2) for x in range(60, 460, 2)
                       if all(abs(c - e) <= 12 for c, e in zip(shot.pixel(x, y), EDIT_SKY_DIMMED))]
                self.assertTrue(sky, "no edit button on the screen")
                x = sum(p[0] for p in sky) // len(sky)
                y = sum(p[1] for p in sky) // len(sky)
                # The UI library sees the hover of relative moves only.
                move(x - 20, y - 20)
                xdotool("mousemove_relative", "--", 20, 20)

            def paint_done():
                return game.edits and game.edits[-1][0] == "paint"

            steps = [
                ("window mapped", lambda: None, lambda: find_window(SIZE) is not None, False),
                ("camera settled", lambda: None,
                 lambda: remember("rects", [rect_of(u) for u in game.squad]) and game.window.simulationTime > 500
                 and all(r[2] > 0 for r in seen["rects"]), False),
                ("wheel zooms in", lambda: (remember("radius", camera.radius), move(800, 620), xdotool("click", 4)),
                 lambda: camera.radius < seen["radius"], True),
                ("right arrow pans", lambda: (remember("aim", aim()), xdotool("keydown", "Right")),
                 lambda: aim()[0] > seen["aim"][0] + 0.5, False),
                ("arrow released", lambda: xdotool("keyup", "Right"), lambda: True, False),
                ("mouse at the top edge pans", lambda: (remember("aim", aim()), move(800, 2)),
                 lambda: aim()[1] > seen["aim"][1] + 0.5, False),
                ("mouse back inside", lambda: (move(800, 620), remember("aim", aim())), lambda: True, False),
                ("aim still", lambda: None, lambda: aim() == seen["aim"] or not remember("aim", aim()), False),
                ("Q rotates", lambda: (remember("theta", camera.theta), xdotool("keydown", "q")),
                 lambda: camera.theta < seen["theta"] - 5.0, False),
                ("Q released", lambda: xdotool("keyup", "q"), lambda: True, False),
                ("wait for the view", lambda: None,
                 lambda: remember("rects", [rect_of(u) for u in game.squad]) and game.squad[2].screenRect.z > 0
                 and 0 < seen["rects"][2][0] and seen["rects"][2][0] + seen["rects"][2][2] < SIZE[0]
                 and 470 < seen["rects"][2][0] and 0 < seen["rects"][2][1] < 560, True),
                ("a click picks one unit", click_scout, lambda: len(selector.selection) == 1, True),
                ("L locks the camera", lambda: xdotool("key", "l"), lambda: camera.lockedOnUnit is not None, False),
                ("the camera follows", lambda: None,
                 lambda: oe.distance(camera.aim2DPosition, selector.selection[0].position) < 1.5, False),
                ("L releases it", lambda: xdotool("key", "l"), lambda: camera.lockedOnUnit is None, False),
                ("left arrow pans away", lambda: xdotool("keydown", "Left"),
                 lambda: oe.distance(camera.aim2DPosition, selector.selection[0].position) > 3.0, False),
                ("arrow released", lambda: xdotool("keyup", "Left"), lambda: True, False),
                ("C centres on the selection", lambda: xdotool("key", "c"),
                 lambda: oe.distance(camera.aim2DPosition, selector.selection[0].position) < 1.5, True),
                ("B shows the hit boxes", lambda: xdotool("key", "b"),
                 lambda: selector.displayUnitSelectionHitboxes, False),
                ("pointer on the edit button", point_at_edit_button, frames(3), False),
                ("the edit button enters edit mode", lambda: xdotool("click", 1), lambda: game.mode == "edit", True),
                ("H hides the help", lambda: xdotool("key", "h"), lambda: not game.help.enabled, False),
                ("] enlarges the frame", lambda: xdotool("key", "bracketright"),
                 lambda: frame.size.x == 4 and frame.size.y == 4, False),
                ("the frame follows the mouse", lambda: move(800, 500),
                 lambda: remember("pointed", (frame.pointedPos.x, frame.pointedPos.y)) and frame.color.a == 90,
                 False),
                ("P paints", lambda: xdotool("key", "p"), paint_done, False),
                ("F lowers", lambda: xdotool("key", "f"), lambda: game.edits[-1][0] == "lower", False),
                ("Escape quits", lambda: xdotool("key", "Escape"), lambda: False, True),
            ]
            script = Script(game, steps)
            game.timers.addAbsoluteTimer(script.tick, 0.0, True)
            try:
                game.run()
            finally:
                for key_name in ("Right", "Left", "q"):
                    xdotool("keyup", key_name, check=False)
            self.assertIsNone(script.failure, script.done)
            self.assertEqual(game.quit_reason, "escape")
            self.assertEqual([s[0] for s in script.steps], ["Escape quits"])
            # The painted cells show the paint, as colour rather than texture.
            kind, pointed, size = game.edits[-2]
            self.assertEqual(kind, "paint")
            left, bottom = int(pointed[0]) - size[0] // 2, int(pointed[1]) - size[1] // 2
            for x in range(left, left + size[0]):
                for y in range(bottom, bottom + size[1]):
                    if 0 <= x < example.MAP_CELLS[0] and 0 <= y < example.MAP_CELLS[1]:
                        cell = oe.Vec2(x + 0.5, y + 0.5)
                        self.assertEqual(game.terrain.getColor(oe.Vec2(x, y)).rgba, example.PAINT.rgba)
                        self.assertEqual(game.terrain.getTextureID(cell), -1)


if __name__ == "__main__":
    unittest.main()
