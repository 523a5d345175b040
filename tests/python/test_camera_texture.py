"""The camera and texture classes as scripts use them."""
import math
import os
import struct
import tempfile
import unittest
import zlib

import orvoengine as oe


def write_png(path, width, height, rgba=True):
    channels = 4 if rgba else 3
    row = bytes([200, 100, 50, 255][:channels]) * width
    raw = b"".join(b"\x00" + row for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if rgba else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
                chunk(b"IEND", b""))


def components(v):
    return (v.x, v.y, v.z)


class CameraTest(unittest.TestCase):
    def test_defaults(self):
        camera = oe.Camera()
        self.assertEqual(components(camera.targetPosition), (0, 0, 0))
        self.assertEqual(components(camera.targetDirection), (1, 0, 0))
        self.assertEqual(components(camera.targetUpVector), (0, 0, 1))
        self.assertEqual(components(camera.currentDirection), (1, 0, 0))
        self.assertEqual(camera.lerpTimeMs, 0)

    def test_target_direction_is_normalised(self):
        camera = oe.Camera()
        camera.targetDirection = oe.Vec3(0, 0, 2)
        self.assertEqual(components(camera.targetDirection), (0, 0, 1))
        camera.targetDirection = oe.Vec3(0, 0, 0)
        self.assertTrue(all(math.isnan(c) for c in components(camera.targetDirection)))
        camera.targetUpVector = oe.Vec3(0, 0, 3)
        self.assertEqual(components(camera.targetUpVector), (0, 0, 3))

    def test_getters_return_copies(self):
        camera = oe.Camera()
        camera.targetPosition.x = 5
        self.assertEqual(camera.targetPosition.x, 0)
        p = camera.targetPosition
        p += oe.Vec3(1, 1, 1)
        self.assertEqual(components(camera.targetPosition), (0, 0, 0))

    def test_copy_constructor_and_read_only_vectors(self):
        camera = oe.Camera()
        camera.targetPosition = oe.Vec3(1, 2, 3)
        camera.lerpTimeMs = 40
        copy = oe.Camera(camera)
        self.assertEqual(components(copy.targetPosition), (1, 2, 3))
        self.assertEqual(copy.lerpTimeMs, 40)
        copy.targetPosition = oe.Vec3(0, 0, 0)
        self.assertEqual(components(camera.targetPosition), (1, 2, 3))
        for name in ("currentPosition", "currentDirection", "currentUpVector"):
            with self.subTest(name=name):
                with self.assertRaises(AttributeError):
                    setattr(camera, name, oe.Vec3(0, 0, 0))

    def test_interpolate_from(self):
        a = oe.Camera()
        b = oe.Camera()
        b.targetPosition = oe.Vec3(4, 5, 6)
        b.interpolateFrom(a, 250)
        self.assertEqual(b.lerpTimeMs, 250)
        self.assertEqual(components(b.currentPosition), (0, 0, 0))
        self.assertEqual(components(b.targetPosition), (4, 5, 6))

    def test_unsized_camera(self):
        camera = oe.Camera()
        with self.assertRaisesRegex(RuntimeError, "viewport"):
            camera.getViewportSize
        with self.assertRaisesRegex(RuntimeError, "viewport"):
            camera.screenToWorldPos(oe.iVec2(0, 0))

    def test_viewport_needs_a_gl_context(self):
        with self.assertRaisesRegex(RuntimeError, "^Trying to access OpenGL functions without having a valid gl "
                                                  "context. Please create a Window.$"):
            oe.Camera().getViewportSize = oe.iVec2(10, 10)


class TextureTest(unittest.TestCase):
    def test_texture_needs_a_gl_context(self):
        with self.assertRaisesRegex(RuntimeError, "valid gl context"):
            oe.Texture()

    def test_load_and_errors(self):
        context = oe.Context()
        window = oe.Window_(oe.iVec2(64, 48))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "image.png")
            write_png(path, 5, 3)
            texture = oe.Texture(path)
            self.assertEqual(texture.filePath, path)
            rgb = os.path.join(folder, "rgb.png")
            write_png(rgb, 3, 3, rgba=False)
            self.assertEqual(oe.Texture(rgb).filePath, rgb)
            with self.assertRaises(RuntimeError):
                oe.Texture(os.path.join(folder, "missing.png"))
        self.assertEqual(oe.Texture().filePath, "")
        with self.assertRaises(AttributeError):
            texture.filePath = "x"
        with self.assertRaises(TypeError):
            oe.Texture(filePath="x")
        window.run(0)
        del window, context


if __name__ == "__main__":
    unittest.main()
