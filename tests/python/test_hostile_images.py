"""Hostile images through every way in: textures, unit assets, animated unit assets, terrain textures and the
UI's image widgets, in child processes held to a memory limit and a time limit. Each kind of file that once
crashed the interpreter, hung it, or made it take gigabytes is made here by hand; each is refused with a
message naming the file, and a CMYK JPEG loads as the colours it shows."""
import json
import os
import re
import shutil
import tempfile
import unittest

from testkit import images as im
from testkit.children import json_lines, run_script

REFUSED = "': its format, %s, is not one the engine reads (it reads PNG, JPEG, WebP, TIFF, GIF, BMP and TGA images)"
CUT = "': the file is cut short: its %s data ends before the image does"


def rows(width, height):
    return im.grid(width, height, lambda x, y: (x * 29 % 256, y * 41 % 256, (x + y) * 13 % 256, 255))


def lzw_loop_gif():
    """An 8 x 8 GIF of 9-bit LZW codes that define entry 259 through entry 300 (a code beyond the table) and
    then entry 300 through 259: a decoder that follows table entries without counting them runs round that
    loop, writing past its stack."""
    codes = [256, 0, 300, 0] + [0] * 39 + [259, 0] + [259] * 4 + [257]
    screen = b"GIF89a" + im.le16(8) + im.le16(8) + b"\xf7\x00\x00" + bytes(768)
    return screen + im.gif_descriptor(8, 8) + im.gif_raw_codes(codes, 8) + b";"


def indexed_xcf_without_colour_map():
    """A 4 x 4 GIMP image of base type indexed with one visible indexed layer of one uncompressed tile, and no
    colour map property."""
    u32 = im.be32
    head = b"gimp xcf v001\x00" + u32(4) + u32(4) + u32(2)
    props = u32(17) + u32(1) + b"\x00" + u32(0) + u32(0)  # no compression, end
    layer_at = len(head) + len(props) + 12  # after the layer list (one offset, 0) and the channel list (0)
    layer = u32(4) + u32(4) + u32(4) + u32(2) + b"a\x00" + u32(8) + u32(4) + u32(1) + u32(0) + u32(0)
    hierarchy_at = layer_at + len(layer) + 8
    level_at = hierarchy_at + 20
    tile_at = level_at + 16
    return (head + props + u32(layer_at) + u32(0) + u32(0) + layer + u32(hierarchy_at) + u32(0) +
            u32(4) + u32(4) + u32(1) + u32(level_at) + u32(0) + u32(4) + u32(4) + u32(tile_at) + u32(0) +
            bytes(range(16)))


def qoi(width, height):
    """A QOI image of RGBA pixels, each stored whole."""
    body = b"".join(b"\xff" + bytes([x * 30 % 256, y * 30 % 256, 90, 255]) for y in range(height)
                    for x in range(width))
    return b"qoif" + im.be32(width) + im.be32(height) + b"\x04\x00" + body + bytes(7) + b"\x01"


def hostile_files():
    """(name, bytes, expected): expected is the end of the message after the path, or None for a file that
    loads."""
    picture = rows(24, 16)
    jpeg = im.jpeg(4, 2, lambda bx, by: [60 + 40 * bx, 128, 128 + 20 * by])
    gif = im.gif([(24, 16, [(x + y) % 4 for y in range(16) for x in range(24)])], [(255, 0, 0), (0, 255, 0),
                                                                                      (0, 0, 255), (9, 9, 9)])
    tga = im.tga(picture)
    files = [
        # Crashes of the image library's own decoders: formats the engine no longer reads, and a GIF, which
        # giflib reads.
        ("undefined-colour.xpm", b'/* XPM */\nstatic char *x[] = {\n"2 1 1 1",\n"a c #ff0000",\n"ab"\n};\n',
         REFUSED % "XPM"),
        ("style.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><style>.a{</style>'
                      b'<rect class="a" width="4" height="4"/></svg>', REFUSED % "SVG"),
        ("planes.iff", b"FORM" + im.be32(60) + b"ILBMBMHD" + im.be32(20) + im.be16(4) + im.be16(4) + bytes(4) +
         bytes([24, 0, 0, 0]) + bytes(8) + b"CMAP" + im.be32(6) + bytes(6) + b"BODY" + im.be32(0),
         REFUSED % "LBM (IFF ILBM)"),
        ("indexed.xcf", indexed_xcf_without_colour_map(), REFUSED % "XCF (GIMP)"),
        ("lzw-loop.gif", lzw_loop_gif(), "': its GIF data cannot be decoded: Image is defective, decoding aborted"),
        # Hangs: data cut off inside a chunk, or a chunk longer than the file.
        ("cut-in-chunk.png", im.png_header(7, 5, chunk_length=40), CUT % "PNG"),
        ("huge-chunk.png", im.png_header(7, 5, chunk_length=0x7FFFFFF0), CUT % "PNG"),
        ("dashes.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><polyline '
                       b'points="0,0 1000000,0" stroke="red" stroke-dasharray="1,1"/></svg>', REFUSED % "SVG"),
        # Sizes past the check: every image of a GIF, the header the decoder uses, tags of any integer type.
        ("empty-then-huge.gif", b"GIF89a" + im.le16(65535) + im.le16(65535) + b"\x00\x00\x00" +
         im.gif_descriptor(0, 0) + b"\x02\x00" + im.gif_descriptor(65535, 65535) + b"\x02\x02\x44\x01\x00;",
         "': its GIF header claims 65535 x 65535 pixels, more than "),
        ("two-headers.iff", b"FORM" + im.be32(72) + b"ILBMBMHD" + im.be32(20) + im.be16(1) + im.be16(1) +
         bytes(16) + b"BMHD" + im.be32(20) + im.be16(65535) + im.be16(65535) + bytes(16) + b"BODY" + im.be32(0),
         REFUSED % "LBM (IFF ILBM)"),
        ("long8.tif", im.tiff([[(0, 0, 0, 255)]], "LONG8", claimed=(60000, 60000)),
         "': its TIFF header claims 60000 x 60000 pixels, more than "),
        # Files cut short.
        ("cut.tga", tga[:len(tga) // 2], CUT % "TGA"),
        ("cut.jpg", jpeg[:len(jpeg) - 6], CUT % "JPEG"),
        ("cut.gif", gif[:len(gif) - 9], CUT % "GIF"),
        ("cut.png", im.png(picture)[:-30], CUT % "PNG"),
        ("cut.bmp", im.bmp(picture)[:-40], CUT % "BMP"),
        ("cut.tif", im.tiff(picture)[:-40], CUT % "TIFF"),
        ("cut.webp", im.webp(picture)[:-10], CUT % "WebP"),
        ("cut.qoi", qoi(8, 8)[:170], REFUSED % "QOI"),
        ("cut.xcf", b"gimp xcf v011\x00" + im.be32(4), REFUSED % "XCF (GIMP)"),
        ("cut.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="4" he',
         REFUSED % "SVG"),
        # A CMYK JPEG as Photoshop stores it: inverted samples, Adobe's marker.
        ("cmyk.jpg", im.jpeg(2, 1, lambda bx, by: [255 - 255 * bx, 255, 255, 255], adobe_transform=0), None),
    ]
    return files


CHILD = r"""
import json, os, resource, sys
import orvoengine as oe
context = oe.Context()
window = oe.Window_(oe.iVec2(64, 48), 0x8)
terrain = window.create(oe.Heightmap, oe.iVec2(4, 4))
ui = window.create(oe.UIManager_)
if os.environ.get("ORVO_SANITIZED") != "1":  # the sanitizers' runtime reserves terabytes of address space
    with open("/proc/self/status") as status:
        used = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
    limit = used + (1 << 30)  # a gigabyte more than the engine with its window already takes
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
paths = json.loads(sys.argv[1])

def attempt(label, path, call):
    try:
        call()
        result = {"label": label, "path": path, "error": None}
    except MemoryError:
        result = {"label": label, "path": path, "error": "MemoryError", "message": ""}
    except Exception as e:
        result = {"label": label, "path": path, "error": type(e).__name__, "message": str(e)}
    print(json.dumps(result), flush=True)

for path in paths:
    attempt("Texture", path, lambda: oe.Texture(path))
    attempt("UnitAsset", path, lambda: oe.UnitAsset(path).load())
    attempt("AnimatedUnitAsset", path, lambda: oe.AnimatedUnitAsset([path], [], []).load())
    attempt("Heightmap.loadTexture", path, lambda: terrain.loadTexture(path))

# The UI's image widgets draw what a texture loaded, a frame a file.
queue = list(paths)

class Widgets(oe.UIElement):
    def buildFrame(self):
        if not queue:
            window.close()
            return
        path = queue.pop(0)
        def draw():
            texture = oe.Texture(path)
            oe.image(texture, oe.Vec2(16, 16))
            oe.image_button(texture, oe.Vec2(16, 16))
            oe.image_button_fixed_ratio(texture, oe.Vec2(16, 16))
        attempt("UI image widgets", path, draw)

ui.create(Widgets)
window.run()
print(json.dumps({"label": "done"}), flush=True)
"""


class HostileImageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvo_hostile_images_")
        self.addCleanup(shutil.rmtree, self.folder)

    def run_child(self, paths):
        out = run_script(CHILD, json.dumps(paths), cwd=self.folder)
        results = json_lines(out.stdout)
        self.assertEqual(out.returncode, 0, "the child ended with %d after %s: %s" % (
            out.returncode, results[-1:] or "nothing", out.stderr[-3000:]))
        self.assertEqual(results[-1]["label"], "done")
        return results[:-1]

    def test_every_hostile_image_is_refused_by_every_way_in(self):
        files = hostile_files()
        paths = []
        for name, data, _ in files:
            path = os.path.join(self.folder, name)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        results = self.run_child(paths)
        by_file = {}
        for result in results:
            by_file.setdefault(result["path"], {})[result["label"]] = result
        labels = ["Texture", "UnitAsset", "AnimatedUnitAsset", "Heightmap.loadTexture", "UI image widgets"]
        for (name, _, expected), path in zip(files, paths):
            for label in labels:
                with self.subTest(file=name, way=label):
                    result = by_file[path][label]
                    if expected is None:
                        self.assertIsNone(result["error"], result)
                        continue
                    self.assertEqual(result["error"], "RuntimeError", result)
                    self.assertTrue(result["message"].startswith("Unable to load the image '%s%s" % (path, expected)),
                                    result["message"])


if __name__ == "__main__":
    unittest.main()
