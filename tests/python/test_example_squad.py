"""The example game's squad can be told from the villagers at a glance: on a screenshot of the
game's start (taken after a number of frames, never after a time), the player's blue shows on the
scouts and nowhere else on the scene, while villagers stand about too."""
import shutil
import unittest

from testkit.cases import ContextTestCase
from testkit.example import SIZE, shot_at_frame
SHOT_FRAME = 15
PAD = 8             # pixels around a scout's screen rectangle that still count as the scout


def is_player_blue(pixel):
    """A pixel of the player's colour, as the unit shader draws it (a shaded blue)."""
    r, g, b = pixel
    return b >= 70 and b > 2 * r and b > 1.4 * g


def rectangle(unit):
    r = unit.screenRect
    return r.x, r.y, r.z, r.w


def inside(x, y, rect, pad=0):
    left, top, width, height = rect
    return left - pad <= x < left + width + pad and top - pad <= y < top + height + pad


@unittest.skipUnless(shutil.which("xwd"), "xwd takes the screenshot")
class SquadColourTest(ContextTestCase):
    def test_only_the_scouts_wear_the_players_colour(self):
        def read(game):
            height = game.window.windowSize.y
            # The interface's windows, where blue belongs to the interface: help panel, plot.
            interface = [(60, 60, 400, 400), (10, height - 180, 320, 170)]
            return [rectangle(u) for u in game.squad], [rectangle(u) for u in game.villagers], interface

        shot, (scouts, villagers, interface) = shot_at_frame(SHOT_FRAME, read)

        def on_scene(rect):
            left, top, width, height = rect
            corners = [(left, top), (left + width - 1, top), (left, top + height - 1),
                       (left + width - 1, top + height - 1)]
            return (all(0 <= x < SIZE[0] and 0 <= y < SIZE[1] for x, y in corners)
                    and not any(inside(x, y, ui) for x, y in corners for ui in interface))

        shown = [rect for rect in scouts if on_scene(rect)]
        self.assertGreaterEqual(len(shown), 3, "the squad is not in view: %s" % scouts)
        self.assertGreaterEqual(len([r for r in villagers if on_scene(r)]), 3, "no villagers in view")
        blue_on = {rect: 0 for rect in shown}
        elsewhere = []
        for y in range(SIZE[1]):
            for x in range(SIZE[0]):
                if any(inside(x, y, ui) for ui in interface) or not is_player_blue(shot.pixel(x, y)):
                    continue
                owners = [rect for rect in scouts if inside(x, y, rect, PAD)]
                for rect in owners:
                    if rect in blue_on:
                        blue_on[rect] += 1
                if not owners:
                    elsewhere.append((x, y))
        self.assertEqual(elsewhere[:20], [], "%d pixels of the player's blue outside the squad" % len(elsewhere))
        for rect, count in blue_on.items():
            self.assertGreater(count, 40, "the scout at %s shows little of the player's blue" % (rect,))


if __name__ == "__main__":
    unittest.main()
