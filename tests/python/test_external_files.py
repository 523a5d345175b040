"""Everything the engine reads from outside: paths that are not regular files, images whose
header claims more than a texture holds, textures beyond the context's limits, loads that fail
halfway, paths of every form Python's own file functions take, and messages that name the file."""
import os
import pathlib
import re
import shutil
import socket
import struct
import tempfile
import textwrap
import unittest

import orvoengine as oe
import slp_fixtures
from testkit import images
from testkit.cases import WindowTestCase
from testkit.children import json_lines, run_script
from testkit.images import be16, be32, le16, le32, plain_png, png_header, write

SOURCE = os.environ["ORVO_SOURCE_PATH"]


def results_of(body, env=None):
    """What a script run in a child interpreter printed as JSON lines (the engine blocking in a read, or a
    decoder taking gigabytes, must fail the test rather than stop it)."""
    return json_lines(run_script(body, env=env, check=True).stdout)


# Tries each call of `calls` (label, code) and prints what it raised.
CHILD_PRELUDE = r"""
import json, os, resource, sys
import orvoengine as oe
context = oe.Context()
window = oe.Window_(oe.iVec2(64, 48), 0x8)
def attempt(label, call):
    try:
        call()
        result = {"label": label, "error": None}
    except Exception as e:
        result = {"label": label, "error": type(e).__name__, "message": str(e)}
    print(json.dumps(result), flush=True)
"""


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="orvo_files_")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)


class WindowCase(WindowTestCase):
    """A live context and hidden window, and a temporary folder (`self.path(name)`)."""

    def setUp(self):
        super().setUp()
        self.folder = self.temporary_folder("orvo_files_")

    def path(self, name):
        return os.path.join(self.folder, name)


class NotARegularFileTest(Folder):
    def test_every_reader_refuses_what_is_not_a_regular_file_without_blocking(self):
        fifo = self.path("unit.png")
        os.mkfifo(fifo)
        slp_fifo = self.path("unit.slp")
        os.mkfifo(slp_fifo)
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(self.path("socket.png"))
        self.addCleanup(sock.close)
        good = write(self.path("good.png"), plain_png(2, 2))
        calls = [
            ("Texture", "oe.Texture(%r)" % fifo, fifo, "a FIFO (named pipe)"),
            ("image", "oe.UnitAsset(%r).load()" % fifo, fifo, "a FIFO (named pipe)"),
            ("socket", "oe.UnitAsset(%r).load()" % self.path("socket.png"), self.path("socket.png"), "a socket"),
            ("SLP", "oe.UnitAsset(%r).load()" % slp_fifo, slp_fifo, "a FIFO (named pipe)"),
            ("description", "oe.UnitAsset(%r).load()" % (good + ";" + fifo), fifo, "a FIFO (named pipe)"),
            ("description device", "oe.UnitAsset(%r).load()" % (good + ";/dev/zero"), "/dev/zero",
             "a character device"),
            ("description /proc", "oe.UnitAsset(%r).load()" % (good + ";/proc/self/status"), "/proc/self/status",
             "a file of the kernel's /proc file system"),
            ("terrain texture", "window.create(oe.Heightmap, oe.iVec2(2, 2)).loadTexture(%r)" % fifo, fifo,
             "a FIFO (named pipe)"),
            ("font", "ui.setDefaultFont(%r, 13)" % fifo, fifo, "a FIFO (named pipe)"),
            ("font device", "ui.setH2Font('/dev/zero', 13)", "/dev/zero", "a character device"),
        ]
        body = CHILD_PRELUDE + "os.chdir(%r)\nui = window.create(oe.UIManager_)\n" % self.folder + "".join(
            "attempt(%r, lambda: %s)\n" % (label, code) for label, code, _, _ in calls)
        results = {r["label"]: r for r in results_of(body)}
        kinds = {"Texture": "image file", "image": "image file", "socket": "image file", "SLP": "SLP file",
                 "terrain texture": "image file", "font": "font file", "font device": "font file"}
        for label, _, path, what in calls:
            with self.subTest(label):
                kind = kinds.get(label, "sprite description file")
                self.assertEqual(results[label]["error"], "RuntimeError", results[label])
                self.assertEqual(results[label]["message"],
                                 "Unable to read the %s '%s': it is %s, not a regular file" % (kind, path, what))

    def test_palettes_and_shaders_that_are_not_regular_files(self):
        # A source tree of its own: palettes and shaders copied, then replaced one by one.
        tree = self.path("source")
        shutil.copytree(os.path.join(SOURCE, "shaders"), os.path.join(tree, "shaders"))
        shutil.copytree(os.path.join(SOURCE, "res"), os.path.join(tree, "res"))
        palette = os.path.join(tree, "res", "palettes", "Standard_Graphics.pal")
        shader = os.path.join(tree, "shaders", "heightmap.vert")
        os.remove(palette)
        os.remove(shader)
        os.mkfifo(palette)
        os.mkfifo(shader)
        slp = write(self.path("unit.slp"), slp_fixtures.slp_bytes("frames_1"))
        body = CHILD_PRELUDE + textwrap.dedent("""
            attempt("palette FIFO", lambda: oe.UnitAsset(%(slp)r).load())
            os.remove(%(palette)r)
            os.symlink("/dev/zero", %(palette)r)
            attempt("palette device", lambda: oe.UnitAsset(%(slp)r).load())
            attempt("shader FIFO", lambda: window.create(oe.Heightmap, oe.iVec2(2, 2)))
        """) % {"slp": slp, "palette": palette}
        env = {"ORVO_SOURCE_PATH": tree}
        results = {r["label"]: r for r in results_of(body, env)}
        expected = {
            "palette FIFO": "Unable to read the palette file '%s': it is a FIFO (named pipe), not a regular file"
                            % palette,
            "palette device": "Unable to read the palette file '%s': it is a character device, not a regular file"
                              % palette,
            "shader FIFO": "Unable to read the shader file '%s': it is a FIFO (named pipe), not a regular file"
                           % shader,
        }
        for label, message in expected.items():
            with self.subTest(label):
                self.assertEqual(results[label]["error"], "RuntimeError", results[label])
                self.assertEqual(results[label]["message"], message)


# The formats of hostile_headers() that the engine does not read, as its messages name them.
REFUSED_FORMATS = {"svg": "SVG", "ppm": "PNM (PBM, PGM or PPM)", "xcf": "XCF (GIMP)", "qoi": "QOI",
                   "iff": "LBM (IFF ILBM)", "pcx": "PCX", "xpm": "XPM", "xv": "XV thumbnail",
                   "ico": "ICO (Windows icon)"}


def hostile_headers():
    """(name, bytes) of images whose few bytes claim far more than a texture holds."""
    return [
        ("bomb.png", png_header(20000, 20000)),
        ("pixels.png", png_header(9000, 9000)),  # each side fits, the whole does not
        ("bomb.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000">'
                     b'<rect width="16000" height="16000" fill="red"/></svg>'),
        ("bomb.tga", bytes(12) + le16(12000) + le16(12000) + b"\x20\x08"),
        ("bomb.ppm", b"P6\n20000 20000\n255\n"),
        ("bomb.bmp", b"BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(20000) + le32(-20000) + le16(1) +
         le16(24) + bytes(24)),
        ("bomb.gif", b"GIF89a" + le16(65535) + le16(65535) + b"\x00\x00\x00," + bytes(4) + le16(65535) +
         le16(65535) + b"\x00\x02\x02\x44\x01\x00;"),
        ("bomb.jpg", images.jpeg_header(60000, 60000)),
        ("bomb.tif", images.tiff([[(0, 0, 0, 255)]], claimed=(100000, 100000))),
        ("long8.tif", images.tiff([[(0, 0, 0, 255)]], "LONG8", claimed=(60000, 60000))),
        ("bomb.webp", b"RIFF" + le32(22) + b"WEBPVP8X" + le32(10) + bytes(4) + (20000 - 1).to_bytes(3, "little") +
         (20000 - 1).to_bytes(3, "little")),
        ("bomb.xcf", b"gimp xcf v011\x00" + be32(30000) + be32(30000) + bytes(8)),
        ("bomb.qoi", b"qoif" + be32(30000) + be32(30000) + b"\x04\x00"),
        ("bomb.iff", b"FORM" + be32(40) + b"ILBMBMHD" + be32(20) + be16(65535) + be16(65535) + bytes(16)),
        ("bomb.pcx", b"\x0a\x05\x01\x08" + le16(0) + le16(0) + le16(30000) + le16(30000) + bytes(116)),
        ("bomb.xpm", b'/* XPM */\nstatic char *x[] = {\n"30000 30000 1 1",\n"a c #ff0000",\n'),
        ("bomb.xv", b"P7 332\n#END_OF_COMMENTS\n30000 30000 255\n"),
        ("bomb.ico", le16(0) + le16(1) + le16(1) + bytes(8) + le32(40) + le32(22) + le32(40) + le32(30000) +
         le32(60000) + bytes(28)),
    ]


class ImageHeaderTest(Folder):
    def test_images_are_refused_by_the_size_their_header_claims(self):
        files = [(write(self.path(name), data), name) for name, data in hostile_headers()]
        body = CHILD_PRELUDE + textwrap.dedent("""
            def peak():
                return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            before = peak()
            for path in %r:
                attempt("Texture " + path, lambda: oe.Texture(path))
                attempt("UnitAsset " + path, lambda: oe.UnitAsset(path).load())
            print(json.dumps({"label": "memory", "growth": peak() - before}))
        """) % [path for path, _ in files]
        results = {r["label"]: r for r in results_of(body)}
        side = "pixels a side that a texture may have in this OpenGL context (GL_MAX_TEXTURE_SIZE)"
        for path, name in files:
            for reader in ("Texture ", "UnitAsset "):
                with self.subTest(reader + name):
                    result = results[reader + path]
                    self.assertEqual(result["error"], "RuntimeError", result)
                    refused = REFUSED_FORMATS.get(name.rsplit(".", 1)[1])
                    if refused:  # refused for its format, before anything is read of it
                        self.assertEqual(result["message"], "Unable to load the image '%s': its format, %s, is not "
                                         "one the engine reads (it reads PNG, JPEG, WebP, TIFF, GIF, BMP and TGA "
                                         "images)" % (path, refused))
                        continue
                    self.assertTrue(result["message"].startswith("Unable to load the image '%s': its " % path),
                                    result["message"])
                    self.assertIn(" header claims ", result["message"])
                    self.assertTrue(result["message"].endswith(side) or
                                    result["message"].endswith("pixels an image may have"), result["message"])
        if os.environ.get("ORVO_SANITIZED") != "1":  # the sanitizers' allocator keeps its own pools
            # Reading headers costs kilobytes; decoding any of these would take hundreds of megabytes.
            self.assertLess(results["memory"]["growth"], 64 * 1024, "peak memory grew by %d KB" %
                            results["memory"]["growth"])


class GLLimitTest(WindowCase):
    def test_textures_beyond_the_contexts_limits_are_errors_naming_file_and_limit(self):
        small = write(self.path("small.png"), plain_png(2, 2))
        over = write(self.path("over.png"), plain_png(16385, 1))
        wide = write(self.path("wide.png"), plain_png(16384, 1))
        tall = write(self.path("tall.png"), plain_png(1, 16384))
        asset = oe.UnitAsset(small)
        asset.load()
        cases = [
            ([over], "'%s'" % over, "(GL_MAX_TEXTURE_SIZE)"),
            ([small] * 2049, "2049 layers from '%s'" % small, "(GL_MAX_ARRAY_TEXTURE_LAYERS)"),
            # Small files whose common size (the widest by the tallest) no image may have: refused before the
            # driver is asked for gigabytes.
            ([wide, tall, small], "'%s', '%s'" % (wide, tall),
             "each layer would be 16384 x 16384 pixels (the widest layer's width by the tallest layer's height)"),
        ]
        for paths, names, limit in cases:
            with self.subTest(paths=paths[:2]):
                asset.assetPaths = paths
                with self.assertRaises(RuntimeError) as caught:
                    asset.load()
                self.assertIn(names, str(caught.exception))
                self.assertIn(limit, str(caught.exception))
                asset.assetPaths = [small]
                self.assertTrue(asset.isLoaded())  # the previous texture array stayed
        with self.assertRaises(RuntimeError) as caught:
            oe.Texture(over)
        self.assertIn("'%s'" % over, str(caught.exception))
        self.assertIn("16385 x 1", str(caught.exception))


class FailedLoadTest(WindowCase):
    def setUp(self):
        super().setUp()
        self.walk = write(self.path("walk.slp"), slp_fixtures.slp_bytes("frames_40"))
        self.idle = write(self.path("idle.slp"), slp_fixtures.slp_bytes("frames_20"))
        self.missing = self.path("missing.slp")

    def test_a_failed_load_leaves_the_asset_exactly_as_it_was(self):
        terrain = self.window.create(oe.Heightmap, oe.iVec2(8, 8))
        units = self.window.create(oe.UnitManager, terrain)
        asset = oe.AnimatedUnitAsset([self.walk, self.idle], [1.0, 1.0], [])
        asset.load()
        unit = units.create(oe.Unit, asset, oe.Vec2(4, 4))
        unit.startAnimation(1)

        def state():
            return (asset.isLoaded(), asset.getNbSteps(0), asset.getNbSteps(1), unit.numSprites,
                    unit.numTextures, asset.animDurations, asset.textureExists(1))

        before = state()
        self.assertEqual(before[:3], (True, 8, 4))
        for paths in ([self.missing, self.idle], [self.idle, self.missing]):
            with self.subTest(paths=paths):
                asset.assetPaths = paths
                with self.assertRaisesRegex(RuntimeError, "^Error loading SLP file " + self.missing):
                    asset.load()
                self.assertEqual(asset.assetPaths, paths)
                self.assertEqual(state(), before)
        self.window.run(4)  # the unit goes on animating with the asset as it was
        self.assertEqual(state(), before)
        # An asset that was never loaded stays unloaded.
        fresh = oe.AnimatedUnitAsset([self.walk, self.missing], [], [])
        with self.assertRaises(RuntimeError):
            fresh.load()
        self.assertFalse(fresh.isLoaded())
        self.assertEqual(fresh.animDurations, [])
        with self.assertRaises(IndexError):
            fresh.getNbSteps(0)


class PathTest(WindowCase):
    def test_an_embedded_nul_is_a_value_error_everywhere_a_path_is_taken(self):
        good = write(self.path("good.png"), plain_png(2, 2))
        write(self.path("good.png.other"), plain_png(3, 3))
        cut = good + "\0.other"
        terrain = self.window.create(oe.Heightmap, oe.iVec2(2, 2))
        ui = self.window.create(oe.UIManager_)
        asset = oe.UnitAsset(good)
        calls = {
            "Texture": lambda: oe.Texture(cut),
            "UnitAsset(str)": lambda: oe.UnitAsset(cut),
            "UnitAsset(list)": lambda: oe.UnitAsset([good, cut]),
            "UnitAsset(bytes)": lambda: oe.UnitAsset(os.fsencode(cut)),
            "assetPaths": lambda: setattr(asset, "assetPaths", [cut]),
            "AnimatedUnitAsset": lambda: oe.AnimatedUnitAsset([cut], [], []),
            "loadTexture": lambda: terrain.loadTexture(cut),
            "setDefaultFont": lambda: ui.setDefaultFont(cut, 13),
            "italicPath": lambda: ui.setDefaultFont(good, 13, italicPath=cut),
            "setH1Font": lambda: ui.setH1Font(cut, 20),
        }
        with self.assertRaisesRegex(ValueError, "^embedded null byte$"):
            open(cut)
        for label, call in calls.items():
            with self.subTest(label):
                with self.assertRaisesRegex(ValueError, "^embedded null byte$"):
                    call()
        self.assertEqual(asset.assetPaths, [good])

    def test_paths_of_every_form_python_takes(self):
        name_bytes = os.fsencode(self.folder) + b"/unit\xff.png"
        write(name_bytes, plain_png(4, 2))
        name = os.fsdecode(name_bytes)  # as os.listdir gives it: 'unit\udcff.png'
        self.assertIn("\udcff", name)
        for label, path in (("str", name), ("bytes", name_bytes), ("Path", pathlib.Path(name))):
            with self.subTest(label):
                texture = oe.Texture(path)
                self.assertEqual(texture.filePath, name)
                asset = oe.UnitAsset(path)
                self.assertEqual(asset.assetPaths, [name])
                asset.load()
                self.assertTrue(asset.isLoaded())
                listed = oe.UnitAsset([path, ""])
                listed.load()
                self.assertEqual(listed.assetPaths, [name, ""])
                asset.assetPaths = [path, path]
                self.assertEqual(asset.assetPaths, [name, name])
                animated = oe.AnimatedUnitAsset([path], [], [])
                animated.load()
                self.assertEqual(animated.getNbSteps(0), 1)
        terrain = self.window.create(oe.Heightmap, oe.iVec2(2, 2))
        self.assertEqual(terrain.loadTexture(pathlib.Path(name)), 0)
        self.assertEqual(terrain.loadTexture(name_bytes), 0)  # the same file, already loaded
        for wrong in (3, None, [name], bytearray(name_bytes)):
            with self.subTest(wrong=type(wrong).__name__):
                with self.assertRaises(TypeError):
                    oe.Texture(wrong)

    def test_messages_name_paths_that_are_not_utf8_as_the_script_gave_them(self):
        folder = os.fsencode(self.folder)
        good = write(self.path("good.png"), plain_png(2, 2))
        # A 1 x 1 BMP of 24 bits: blue, green, red in each pixel, which textures refuse.
        write(folder + b"/bgr\xff.bmp", b"BM" + struct.pack("<IIIIiiHHIIiiII", 58, 0, 54, 40, 1, 1, 1, 24, 0, 4,
                                                             2835, 2835, 0, 0) + b"\x10\x20\x30\x00")
        os.mkdir(folder + b"/dir\xff")
        missing, slp, bgr, directory = (os.fsdecode(folder + name) for name in
                                        (b"/unit\xff.png", b"/unit\xff.slp", b"/bgr\xff.bmp", b"/dir\xff"))
        cases = [
            ("Texture", lambda: oe.Texture(missing), RuntimeError, "Couldn't open " + missing),
            ("UnitAsset", lambda: oe.UnitAsset(missing).load(), RuntimeError, missing),
            ("with a description", lambda: oe.UnitAsset(missing + ";" + good).load(), RuntimeError, missing),
            ("a description folder", lambda: oe.UnitAsset(good + ";" + directory).load(), RuntimeError,
             "Unable to read the sprite description file '%s': it is a folder, not a file" % directory),
            ("SLP", lambda: oe.UnitAsset(slp).load(), RuntimeError, slp),
            ("a folder", lambda: oe.Texture(directory), RuntimeError,
             "Unable to read the image file '%s': it is a folder, not a file" % directory),
            ("a BGR image", lambda: oe.Texture(bgr), ValueError,
             "Error in Texture::loadFromFile: format not handled: the image file '%s' holds SDL_PIXELFORMAT_BGR24 "
             "(24 bits a pixel, red mask 0x00FF0000) pixels, and a texture takes 24- or 32-bit RGB or RGBA pixels "
             "with red first" % bgr),
            ("bytes", lambda: oe.Texture(os.fsencode(missing)), RuntimeError, "Couldn't open " + missing),
        ]
        for label, call, error, text in cases:
            with self.subTest(label):
                with self.assertRaises(error) as caught:
                    call()
                self.assertIn(text, str(caught.exception))
        # Messages that are UTF-8 keep their text, whatever their path holds.
        with self.assertRaises(RuntimeError) as caught:
            oe.Texture(self.path("unité.png"))
        self.assertEqual(str(caught.exception), "Couldn't open " + self.path("unité.png") + ": No such file or directory")


class ImageMessageTest(WindowCase):
    def test_image_errors_name_the_file(self):
        good = write(self.path("a.png"), plain_png(4, 4))
        data = plain_png(4, 4)
        cut = write(self.path("c.png"), data[:len(data) - 20])
        cases = [
            ([good, good, cut], "^Unable to load the image '%s': the file is cut short: its PNG data ends before the "
                                "image does$" % cut),
            ([self.folder], "^Unable to read the image file '%s': it is a folder, not a file$" % self.folder),
            ([good + ";" + self.folder],
             "^Unable to read the sprite description file '%s': it is a folder, not a file$" % self.folder),
        ]
        for paths, message in cases:
            with self.subTest(paths=paths):
                with self.assertRaisesRegex(RuntimeError, message):
                    oe.UnitAsset(paths).load()


class SourcePathMessageTest(Folder):
    def test_an_empty_source_path_is_unset_and_missing_files_name_it(self):
        slp = write(self.path("unit.slp"), slp_fixtures.slp_bytes("frames_1"))
        body = CHILD_PRELUDE.replace("window = oe.Window_(oe.iVec2(64, 48), 0x8)\n", "") + textwrap.dedent("""
            attempt("window", lambda: oe.Window_(oe.iVec2(64, 48), 0x8).create(oe.Heightmap, oe.iVec2(2, 2)))
            attempt("slp", lambda: oe.UnitAsset(%r).load())
        """) % slp
        for value in ("", self.folder):
            with self.subTest(ORVO_SOURCE_PATH=value):
                results = {r["label"]: r for r in results_of(body, {"ORVO_SOURCE_PATH": value})}
                if value == "":
                    self.assertTrue(results["window"]["message"].startswith("ORVO_SOURCE_PATH is not set (or empty)"),
                                    results["window"])
                    self.assertTrue(results["slp"]["message"].startswith("ORVO_SOURCE_PATH is not set (or empty)"),
                                    results["slp"])
                else:
                    note = " (ORVO_SOURCE_PATH is '%s')" % value
                    self.assertRegex(results["window"]["message"],
                                     "^Couldn't open " + re.escape(value + "/shaders/") + "[^ ]+: No such file or directory" +
                                     re.escape(note) +
                                     "$")
                    self.assertEqual(results["slp"]["message"], "Unable to open SLP palette file %s/res/palettes/"
                                     "Standard_Graphics.pal%s" % (value, note))


if __name__ == "__main__":
    unittest.main()
