"""The example game's help panel shows all of its text at the start, at the
game's default window size: the UI library's default window, where the panel
draws, would show a scrollbar if its content did not fit. Checked on a
screenshot taken after a number of frames, never after a time."""
import shutil
import unittest

from testkit.cases import ContextTestCase
from testkit.example import shot_at_frame

SHOT_FRAME = 12        # the UI lays a window out from the frames before
# The UI library's default window starts at (60, 60), 400 x 400, under a
# title bar of about 20 pixels; its vertical scrollbar, 14 pixels wide, runs
# inside the one-pixel right border.
LEFT, TOP, RIGHT, BOTTOM = 60, 60, 460, 460
CONTENT_TOP = TOP + 22
SCROLLBAR = range(RIGHT - 14, RIGHT - 1)


def is_text(pixel):
    return min(pixel) >= 200


@unittest.skipUnless(shutil.which("xwd"), "xwd takes the screenshot")
class HelpPanelTest(ContextTestCase):
    def test_the_whole_help_shows_at_the_start(self):
        shot, _ = shot_at_frame(SHOT_FRAME)
        rows = range(CONTENT_TOP, BOTTOM - 3)
        # The panel is there: its right border, and the help text inside.
        border = [shot.pixel(RIGHT - 1, y) for y in rows]
        self.assertTrue(all(40 < c < 130 for p in border for c in p), "no panel border at x=%d" % (RIGHT - 1))
        text = [y for y in rows for x in range(LEFT + 1, RIGHT - 1) if is_text(shot.pixel(x, y))]
        self.assertGreater(len(text), 1000, "too little text in the panel")
        # No scrollbar: its place holds the panel's dark background only (the
        # resize grip in the lower corner is left out).
        bright = [(x, y) for x in SCROLLBAR for y in range(CONTENT_TOP, BOTTOM - 20) if min(shot.pixel(x, y)) > 50]
        self.assertFalse(bright, "the help panel scrolls, its content does not fit: %d bright pixels in the "
                                 "scrollbar's place, first %s" % (len(bright), bright[:3]))


if __name__ == "__main__":
    unittest.main()
