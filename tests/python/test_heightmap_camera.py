"""The strategy camera as scripts use it: its two constructors, properties, the window running it
every frame, and the lock on a unit held through a weak reference."""
import gc
import math
import unittest

import orvoengine as oe
from testkit.cases import WindowTestCase


def xyz(v):
    return (v.x, v.y, v.z)


class CameraCase(WindowTestCase):
    window_size = (96, 72)

    def setUp(self):
        super().setUp()
        self.window.simulationStepTime = 20
        self.terrain = self.window.create(oe.Heightmap, oe.iVec2(64, 64))

    def tearDown(self):
        del self.terrain
        super().tearDown()

    def refresh(self, camera):
        """Runs the camera's update once without running the window: sizing calls it."""
        camera.getViewportSize = oe.iVec2(32, 24)

    def assertVecAlmostEqual(self, actual, expected, places=4):
        for a, e in zip(actual, expected):
            self.assertAlmostEqual(a, e, places=places)


class ConstructionTest(CameraCase):
    def test_constructors_and_defaults(self):
        camera = oe.HeightmapCamera(self.terrain)
        self.assertIsInstance(camera, oe.Camera)
        self.assertEqual((camera.aim2DPosition.x, camera.aim2DPosition.y), (32.0, 32.0))
        self.assertEqual((camera.radius, camera.theta, camera.phi), (15.0, -90.0, 60.0))
        self.assertEqual((camera.additionalHeight, camera.followTerrainHeight), (0.0, False))
        self.assertIsNone(camera.lockedOnUnit)
        camera.aim2DPosition = oe.Vec2(3, 4)
        camera.radius = 20
        copy = oe.HeightmapCamera(camera)
        self.assertIsInstance(copy, oe.HeightmapCamera)
        self.assertEqual((copy.aim2DPosition.x, copy.aim2DPosition.y, copy.radius), (3.0, 4.0, 20.0))
        # The copy clamps against the same terrain.
        copy.aim2DPosition = oe.Vec2(-3, 1000)
        self.assertEqual((copy.aim2DPosition.x, copy.aim2DPosition.y), (0.0, 64.0))
        # A plain Camera copy of it takes the camera part only.
        plain = oe.Camera(camera)
        self.assertNotIsInstance(plain, oe.HeightmapCamera)

    def test_refused_arguments(self):
        with self.assertRaises(ValueError) as caught:
            oe.HeightmapCamera(None)
        self.assertEqual(str(caught.exception), "Invalid Heightmap object")
        with self.assertRaises(TypeError):
            oe.HeightmapCamera()
        with self.assertRaises(TypeError):
            oe.HeightmapCamera(heightmap=self.terrain)
        camera = oe.HeightmapCamera(self.terrain)
        with self.assertRaises(TypeError):
            camera.lockedOnUnit = self.terrain

    def test_default_eye_and_clamped_properties(self):
        camera = oe.HeightmapCamera(self.terrain)
        self.refresh(camera)
        self.assertVecAlmostEqual(xyz(camera.targetPosition), (32, 32 - 15 * math.sin(math.radians(60)), 7.5))
        self.assertAlmostEqual(camera.targetPosition.y, 19.01, places=2)
        self.assertVecAlmostEqual(xyz(camera.targetDirection), (0, math.cos(math.radians(30)), -0.5))
        for given, stored in [((-3, 1000), (0, 64)), ((float("nan"), 10), (0, 10)),
                              ((float("inf"), float("-inf")), (64, 0))]:
            camera.aim2DPosition = oe.Vec2(*given)
            self.assertEqual((camera.aim2DPosition.x, camera.aim2DPosition.y), stored)
        camera.theta = 0
        camera.aim2DPosition = oe.Vec2(10, 10)
        camera.translateInCameraCoordinates(1, 0)
        self.assertVecAlmostEqual((camera.aim2DPosition.x, camera.aim2DPosition.y), (10, 11))


class WindowTest(CameraCase):
    def test_the_window_runs_the_orbit_every_frame(self):
        camera = oe.HeightmapCamera(self.terrain)
        self.window.camera = camera
        self.assertIs(self.window.camera, camera)
        self.assertIsInstance(self.window.camera, oe.HeightmapCamera)
        self.terrain.setHeights([2.0] * (65 * 65))
        camera.followTerrainHeight = True
        camera.additionalHeight = 1.0
        camera.aim2DPosition = oe.Vec2(10, 20)
        camera.lerpTimeMs = 0
        self.window.run(3)
        # The orbit targets were placed from the new aim point and the terrain height, and the
        # base camera moved onto them.
        eye = (10, 20 - 15 * math.sin(math.radians(60)), 3 + 7.5)
        self.assertVecAlmostEqual(xyz(camera.targetPosition), eye)
        self.assertVecAlmostEqual(xyz(camera.currentPosition), eye)

    def test_broken_numbers_from_python_keep_the_frames_on_the_map(self):
        selector = self.window.create(oe.HeightmapSelector, self.terrain, oe.iVec2(3, 3))
        camera = oe.HeightmapCamera(self.terrain)
        self.window.camera = camera
        # The orbit refuses numbers that can only be mistakes and keeps its own.
        for name, value in [("radius", float("nan")), ("theta", float("inf")), ("phi", float("nan"))]:
            before = getattr(camera, name)
            with self.assertRaises(ValueError):
                setattr(camera, name, value)
            self.assertEqual(getattr(camera, name), before)
        camera.translateInCameraCoordinates(float("nan"), 1e30)
        camera.aim2DPosition = oe.Vec2(float("nan"), float("-inf"))
        self.window.run(3)
        aim = camera.aim2DPosition
        self.assertTrue(0 <= aim.x <= 64 and 0 <= aim.y <= 64, (aim.x, aim.y))
        self.assertEqual(len(selector.getHeights()), 16)


class LockTest(WindowTestCase):
    window_size = (96, 72)

    def setUp(self):
        super().setUp()
        self.window.simulationStepTime = 20
        self.window.minFPSForAcceleratedSim = 0
        self.terrain = self.window.create(oe.Heightmap, oe.iVec2(64, 64))
        self.units = self.window.create(oe.UnitManager, self.terrain)
        self.asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
        self.camera = oe.HeightmapCamera(self.terrain)

    def tearDown(self):
        del self.terrain, self.units, self.camera
        super().tearDown()

    def refresh(self, camera):
        camera.getViewportSize = oe.iVec2(32, 24)

    def aim(self, camera=None):
        a = (camera or self.camera).aim2DPosition
        return (a.x, a.y)

    def test_lock_follows_the_unit_while_it_lives(self):
        unit = self.units.create(oe.Unit, self.asset, oe.Vec2(70, 5))
        self.camera.lockedOnUnit = unit
        self.assertIs(self.camera.lockedOnUnit, unit)
        copy = oe.HeightmapCamera(self.camera)
        self.assertIs(copy.lockedOnUnit, unit)
        self.refresh(self.camera)
        self.assertEqual(self.aim(), (64.0, 5.0))
        # The window's frames move the aim point with the unit.
        self.window.camera = copy
        unit.position = oe.Vec2(20, 5)
        unit.speed = 5.0
        unit.direction = oe.Vec2(-1, 0)
        other = self.units.create(oe.Unit, self.asset, oe.Vec2(40, 41))  # made before the window's run ends
        self.window.run(5)
        self.assertLess(unit.position.x, 20.0)
        self.assertAlmostEqual(self.aim(copy)[0], unit.position.x, places=4)
        # The camera holds the unit weakly: once nothing else keeps it, the lock reads None and the
        # aim point stays where the unit last was.
        self.camera.lockedOnUnit = other
        self.refresh(self.camera)
        self.assertEqual(self.aim(), (40.0, 41.0))
        other.delete()
        del other
        gc.collect()
        self.assertIsNone(self.camera.lockedOnUnit)
        self.refresh(self.camera)
        self.assertEqual(self.aim(), (40.0, 41.0))

    def test_lock_is_dropped_when_the_units_manager_is_gone(self):
        unit = self.units.create(oe.Unit, self.asset, oe.Vec2(10, 12))
        self.camera.lockedOnUnit = unit
        self.refresh(self.camera)
        self.assertEqual(self.aim(), (10.0, 12.0))
        self.units.delete()
        self.units = None
        gc.collect()
        self.assertIsNone(self.camera.lockedOnUnit)
        self.refresh(self.camera)
        self.assertEqual(self.aim(), (10.0, 12.0))
        self.camera.lockedOnUnit = None
        self.assertIsNone(self.camera.lockedOnUnit)

    def test_lock_is_dropped_when_the_window_is_gone(self):
        unit = self.units.create(oe.Unit, self.asset, oe.Vec2(7, 8))
        self.camera.lockedOnUnit = unit
        self.refresh(self.camera)
        # The window goes with its components: the unit manager deletes its units with it.
        self.window = None
        self.terrain = None
        gc.collect()
        self.assertIsNone(unit.window)
        self.assertIsNone(self.camera.lockedOnUnit)
        self.refresh(self.camera)
        self.assertEqual(self.aim(), (7.0, 8.0))


if __name__ == "__main__":
    unittest.main()
