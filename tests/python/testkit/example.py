"""The example game run to a given frame, where a screenshot is taken and the game closed (counted
in frames, never in time)."""
import os
import sys

from testkit.screen import find_window, take_screenshot

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "examples"))
import game as example  # noqa: E402

SIZE = (1024, 768)  # the game's default window


def shot_at_frame(frame, read=lambda game: None):
    """Plays the example game until its `frame`-th frame, takes a screenshot of it and closes the
    game. Returns the screenshot and what `read(game)` gave at that frame."""
    with example.temporary_folder() as folder:
        game = example.Game(folder)
        seen, frames = [], [0]

        def each_frame():
            frames[0] += 1
            if frames[0] == frame:
                seen.append((take_screenshot(find_window(SIZE)), read(game)))
                game.window.close()

        game.timers.addAbsoluteTimer(each_frame, 0.0, True)
        game.run(100000)  # closed by the screenshot's frame
    if len(seen) != 1:
        raise AssertionError("the game ended before its frame %d" % frame)
    return seen[0]
