"""The test display: engine windows found by size, screenshots read with xwd, real input driven with xdotool.

`xdotool(*args)` runs one xdotool command (`xdotool("mousemove", x, y)`). `find_window(size)` gives the X id
of the newest mapped engine window of that size, `take_screenshot(window_id)` a picture of it now.

`capture_while_running(window, size, steps)` runs the window for `steps` simulation steps and, after a
number of frames has been drawn, has `xwd` take a picture of it (the window must be mapped, so it is made without the hidden
flag, and its size should be unique among the windows the test process has open). It returns a
`Screenshot` whose `pixel(x, y)` gives (r, g, b) with y growing downwards.
"""
import struct
import subprocess

import orvoengine as oe
from testkit.limits import CHILD_SECONDS

TITLE = '"Orvo Engine"'


def xdotool(*args, check=True):
    """Runs `xdotool` with the arguments (numbers are written out); a failure raises unless `check` is
    False."""
    subprocess.run(["xdotool", *map(str, args)], check=check, timeout=CHILD_SECONDS)


def _viewable(window_id):
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True,
                          timeout=CHILD_SECONDS).stdout
    return "IsViewable" in info


def find_window(size):
    """The X id of the newest mapped engine window of the given (width, height), or None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, check=True,
                          timeout=CHILD_SECONDS).stdout
    geometry = "%dx%d+" % size
    found = []
    for line in tree.splitlines():
        if TITLE in line and geometry in line:
            window_id = line.split()[0]
            if _viewable(window_id):
                found.append(window_id)
    return max(found, key=lambda i: int(i, 16)) if found else None


class Screenshot:
    def __init__(self, data):
        self.data = data
        fields = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, self.bytes_per_line = fields[7], fields[11], fields[12]
        self.masks = fields[14:17]
        colour_count = fields[19]
        if bits_per_pixel != 32:
            raise ValueError("unexpected XWD pixel size %d" % bits_per_pixel)
        self.order = "little" if byte_order == 0 else "big"
        self.pixels = data[header_size + 12 * colour_count:]

    def pixel(self, x, y):
        offset = y * self.bytes_per_line + 4 * x
        value = int.from_bytes(self.pixels[offset:offset + 4], self.order)
        channels = []
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            channels.append((value & mask) >> shift)
        return tuple(channels)


def take_screenshot(window_id):
    """An xwd picture of the X window `window_id`, taken now."""
    return Screenshot(subprocess.run(["xwd", "-silent", "-id", window_id], capture_output=True, check=True,
                                     timeout=CHILD_SECONDS).stdout)


def capture_while_running(window, size, steps=120, frames=(6, 24), delay=None):
    """Runs `window` for `steps` steps (of its simulationStepTime) and screenshots it from inside the run.

    The pictures are taken by a callback called once per frame, when the given numbers of frames have
    been drawn (counted, never timed, so that slow frames on a loaded machine change nothing); the
    last one taken is returned. The window must have drawn at least the first of those frames.

    With `delay` (seconds), the one picture is taken instead at the first frame, from the first of
    `frames` on, at which the run's simulated time has reached `delay`: a slow machine only takes it
    later."""
    window_id = find_window(size)
    if window_id is None:
        raise RuntimeError("no mapped engine window of size %dx%d" % size)
    shots = []
    drawn = [0]
    started = window.simulationTime

    def each_frame():
        # Called while the frame's visuals are updated: the frames before it have been swapped.
        if delay is None:
            if drawn[0] in frames:
                shots.append(take_screenshot(window_id))
        elif not shots and drawn[0] >= frames[0] and window.simulationTime - started >= delay * 1000:
            shots.append(take_screenshot(window_id))
        drawn[0] += 1

    timers = window.create(oe.TimerManager)
    timers.addAbsoluteTimer(each_frame, 0.0, True)
    try:
        window.run(steps)
    finally:
        timers.delete()
    if not shots:
        raise RuntimeError("the run drew only %d frames, fewer than the %d needed for a screenshot"
                           % (drawn[0], frames[0]))
    return shots[-1]
