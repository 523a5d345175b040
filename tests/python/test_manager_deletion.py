"""Deleting a manager deletes its elements: their Python objects are released at once, even when they
refer back to the manager, so that the manager itself and everything its elements held are freed once
the script lets go of them."""
import gc
import unittest
import weakref

import orvoengine as oe

from testkit.cases import HIDDEN, FolderTestCase, WindowTestCase


class HoldsUI(oe.UIElement):
    def __init__(self, ui):
        super().__init__(ui)
        self.ui = ui


class HoldsUnits(oe.Unit):
    def __init__(self, units, asset, position):
        super().__init__(units, asset, position)
        self.units = units


class HoldsEvents(oe.EventListener_):
    def __init__(self, events):
        super().__init__(events)
        self.events = events


class Plain(oe.TestManagedElement):
    pass


class ManagerDeletionTest(WindowTestCase, FolderTestCase):
    # (The UI layer writes no settings file, but it runs in a folder of its own all the same.)
    def test_deleted_ui_manager_frees_elements_that_hold_it(self):
        ui = self.window.create(oe.UIManager_)
        element = ui.create(HoldsUI)
        self.assertEqual(ui.getElements(), [element])
        pending = ui.create(HoldsUI)  # deleted while still waiting for the next listing
        gone = [weakref.ref(ui), weakref.ref(element), weakref.ref(pending)]
        ui.delete()
        # What a deletion shows: the elements are deleted and no longer listed.
        self.assertTrue(ui.isDeleted())
        self.assertTrue(element.isDeleted())
        self.assertEqual(ui.getElements(), [])
        self.assertEqual(self.window.getElements(), [])
        del ui, element, pending
        gc.collect()
        self.assertEqual([ref() for ref in gone], [None, None, None])
        # The UI layer is free again: a second one works in the same process.
        again = self.window.create(oe.UIManager_)
        again.create(HoldsUI)
        self.window.run(2)
        again.delete()

    def test_deleted_unit_manager_frees_its_units(self):
        terrain = self.window.create(oe.Heightmap, oe.iVec2(8, 8))
        units = self.window.create(oe.UnitManager, terrain)
        asset = oe.UnitAsset(oe.Color(200, 30, 30), oe.iVec2(8, 12))
        unit = units.create(HoldsUnits, asset, oe.Vec2(2, 2))
        units.getElements()
        units.create(HoldsUnits, asset, oe.Vec2(3, 3))
        gone = [weakref.ref(unit), weakref.ref(units)]
        units.delete()
        self.assertTrue(unit.isDeleted())
        self.assertEqual(units.getElements(), [])
        del unit, units
        gc.collect()
        self.assertEqual([ref() for ref in gone], [None, None])
        self.assertEqual(self.window.getElements(), [terrain])

    def test_deleted_event_manager_frees_its_listeners(self):
        events = self.window.create(oe.EventManager_)
        listener = events.create(HoldsEvents)
        gone = [weakref.ref(listener), weakref.ref(events)]
        events.delete()
        self.assertTrue(listener.isDeleted())
        del listener, events
        gc.collect()
        self.assertEqual([ref() for ref in gone], [None, None])

    def test_deleting_a_manager_twice_or_after_its_elements(self):
        events = self.window.create(oe.EventManager_)
        first = events.create(HoldsEvents)
        first.delete()
        events.delete()
        events.delete()
        self.assertTrue(events.isDeleted())
        self.assertEqual(events.getElements(), [])

    def test_test_manager_that_goes_releases_its_elements(self):
        manager = oe.TestManager()
        element = weakref.ref(manager.create(Plain))
        listed = manager.getElements()[0]
        del manager
        gc.collect()
        # A script reference keeps the element, now deleted; the others go.
        self.assertTrue(listed.isDeleted())
        self.assertIs(element(), listed)
        del listed
        gc.collect()
        self.assertIsNone(element())

    def test_window_that_goes_takes_its_ui_manager_and_elements(self):
        window = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        ui = window.create(oe.UIManager_)
        element = weakref.ref(ui.create(HoldsUI))
        manager = weakref.ref(ui)
        window.run(1)
        del window, ui
        gc.collect()
        self.assertIsNone(element())
        self.assertIsNone(manager())
        # A window that ran leaves its GL context behind: the next UI layer
        # comes with the next window.
        later = oe.Window_(oe.iVec2(64, 48), HIDDEN)
        again = later.create(oe.UIManager_)
        later.run(1)
        again.delete()


if __name__ == "__main__":
    unittest.main()
