"""The camera and texture classes as scripts use them."""
import ctypes
import math
import os
import tempfile
import unittest

import orvoengine as oe
from testkit.images import write_png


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
            write_png(rgb, 3, 3, alpha=False)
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

    def test_a_texture_outliving_its_context_leaves_the_next_contexts_textures_alone(self):
        # The GL context goes with the last Context, and the next one, made by
        # the next window, hands out the same texture numbers.
        gl = ctypes.CDLL("libGL.so.1")
        gl.glIsTexture.restype = ctypes.c_ubyte

        def live_names():
            return {name for name in range(1, 200) if gl.glIsTexture(name)}

        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "image.png")
            write_png(path, 4, 4)
            context = oe.Context()
            first = oe.Window_(oe.iVec2(64, 48))
            old = oe.Texture(path)
            first.run(1)
            del first, context
            context = oe.Context()
            second = oe.Window_(oe.iVec2(64, 48))
            new = oe.Texture(path)
            second_names = live_names()
            self.assertTrue(second_names)
            del old
            self.assertEqual(live_names(), second_names)
            del new
            self.assertEqual(len(live_names()), len(second_names) - 1)
            second.run(1)
        del second, context


if __name__ == "__main__":
    unittest.main()
