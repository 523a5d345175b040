"""Screenshots of an engine window for tests: what the window shows while it runs, read with xwd.

`capture_while_running(window, size, steps)` runs the window for `steps` simulation steps and, while
it runs, has `xwd` take a picture of it (the window must be mapped, so it is made without the hidden
flag, and its size should be unique among the windows the test process has open). It returns a
`Screenshot` whose `pixel(x, y)` gives (r, g, b) with y growing downwards.
"""
import os
import struct
import subprocess
import tempfile

TITLE = '"Orvo Engine"'


def _viewable(window_id):
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
    return "IsViewable" in info


def find_window(size):
    """The X id of the newest mapped engine window of the given (width, height), or None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, check=True).stdout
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


def capture_while_running(window, size, steps=120, delay=0.4):
    """Runs `window` for `steps` steps (of its simulationStepTime) and screenshots it after `delay` s."""
    window_id = find_window(size)
    if window_id is None:
        raise RuntimeError("no mapped engine window of size %dx%d" % size)
    handle, path = tempfile.mkstemp(suffix=".xwd")
    os.close(handle)
    try:
        grab = subprocess.Popen(["sh", "-c", 'sleep %s; exec xwd -silent -id %s -out "%s"' % (delay, window_id, path)])
        try:
            window.run(steps)
        finally:
            status = grab.wait(timeout=30)
        if status != 0:
            raise RuntimeError("xwd failed (status %d): the window had closed before the screenshot" % status)
        with open(path, "rb") as f:
            return Screenshot(f.read())
    finally:
        os.remove(path)
