"""Managers and managed elements: deferred creation and deletion, ordering,
listing with filters, ownership of the elements' Python objects."""
import gc
import unittest
import weakref

import orvoengine as oe


class Element(oe.TestManagedElement):
    def __init__(self, manager, name="", *extra):
        super().__init__(manager)
        self.name = name
        self.extra = extra


def names(manager, **kwargs):
    return [e.name for e in manager.getElements(**kwargs)]


class CreationTest(unittest.TestCase):
    def test_create_calls_the_class_with_the_manager_and_returns_its_object(self):
        manager = oe.TestManager()
        seen = []

        class Recorder(Element):
            def __init__(self, m, *args):
                seen.append((m, args))
                super().__init__(m, *args)

        element = manager.create(Recorder, "a", 2, None)
        self.assertEqual(len(seen), 1)
        self.assertIs(seen[0][0], manager)
        self.assertEqual(seen[0][1], ("a", 2, None))
        self.assertIs(element.manager, manager)
        self.assertFalse(element.isDeleted())
        self.assertIs(manager.getElements()[0], element)

    def test_unreferenced_element_keeps_its_python_state_while_managed(self):
        manager = oe.TestManager()
        manager.create(Element, "kept", 1, 2)
        gc.collect()
        (element,) = manager.getElements()
        self.assertEqual((element.name, element.extra), ("kept", (1, 2)))
        self.assertIsInstance(element, Element)

    def test_listing_consolidates_first(self):
        manager = oe.TestManager()
        manager.create(Element, "a")
        self.assertEqual(names(manager), ["a"])
        manager.create(Element, "b")
        self.assertEqual(names(manager), ["a", "b"])

    def test_create_at_positions(self):
        cases = [
            (0, ["new", "a", "b"]),
            (1, ["a", "new", "b"]),
            (2, ["a", "b", "new"]),
            (5, ["a", "b", "new"]),
            (-1, ["a", "b", "new"]),
            (-7, ["a", "b", "new"]),
        ]
        for position, expected in cases:
            with self.subTest(position=position):
                manager = oe.TestManager()
                manager.create(Element, "a")
                manager.create(Element, "b")
                manager.getElements()
                manager.createAt(Element, position, "new")
                self.assertEqual(names(manager), expected)

    def test_two_create_at_zero_before_a_listing(self):
        manager = oe.TestManager()
        manager.create(Element, "a")
        manager.getElements()
        manager.createAt(Element, 0, "first")
        manager.createAt(Element, 0, "second")
        self.assertEqual(names(manager), ["second", "first", "a"])

    def test_consolidation_example(self):
        manager = oe.TestManager()
        a = manager.create(Element, "A")
        b = manager.create(Element, "B")
        manager.create(Element, "C")
        manager.getElements()
        b.delete()
        manager.createAt(Element, 0, "D")
        manager.create(Element, "E")
        manager.createAt(Element, 1, "F")
        self.assertEqual(names(manager), ["D", "F", "A", "C", "E"])
        self.assertIs(manager.getElements()[2], a)

    def test_create_refuses_keyword_arguments(self):
        manager = oe.TestManager()
        with self.assertRaises(TypeError):
            manager.create(Element, name="x")
        with self.assertRaises(TypeError):
            manager.createAt(Element, 0, name="x")
        self.assertEqual(manager.getElements(), [])

    def test_results_that_are_not_elements_are_refused(self):
        manager = oe.TestManager()
        for maker, returned in ((lambda m: 5, r"5 \(int\)"), (lambda m: None, "None"),
                                (lambda m: object(), r"<object object at .*> \(object\)"),
                                (lambda m: oe.TestManager(), r"<orvoengine.TestManager object at .*> \(TestManager\)")):
            with self.subTest(returned=returned):
                with self.assertRaisesRegex(TypeError, "TestManager.create: the class or factory returned "
                                            + returned + ", expected a new TestManagedElement"):
                    manager.create(maker)
        self.assertEqual(manager.getElements(), [])

    def test_exception_of_the_class_propagates_and_registers_nothing(self):
        manager = oe.TestManager()

        class Failing(Element):
            def __init__(self, m):
                raise KeyError("no")

        with self.assertRaises(KeyError):
            manager.create(Failing)
        self.assertEqual(manager.getElements(), [])

    def test_any_callable_can_make_the_element(self):
        manager = oe.TestManager()
        element = manager.create(lambda m, n: Element(m, n), "made")
        self.assertEqual(names(manager), ["made"])
        self.assertIs(manager.getElements()[0], element)


class DeletionTest(unittest.TestCase):
    def test_delete_from_the_middle(self):
        manager = oe.TestManager()
        elements = [manager.create(Element, n) for n in "ABC"]
        manager.getElements()
        elements[1].delete()
        self.assertEqual(names(manager), ["A", "C"])
        # The remaining elements were renumbered: deleting C now empties the
        # right entry.
        elements[2].delete()
        self.assertEqual(names(manager), ["A"])

    def test_created_and_deleted_before_listing_is_never_listed(self):
        manager = oe.TestManager()
        manager.create(Element, "a")
        manager.create(Element, "b").delete()
        manager.create(Element, "c")
        self.assertEqual(names(manager), ["a", "c"])

    def test_delete_twice_and_reference_stays_valid(self):
        manager = oe.TestManager()
        element = manager.create(Element, "x")
        element.delete()
        self.assertTrue(element.isDeleted())
        element.delete()
        self.assertTrue(element.isDeleted())
        self.assertEqual(element.name, "x")
        self.assertEqual(manager.getElements(), [])

    def test_deleted_unreferenced_element_is_freed(self):
        manager = oe.TestManager()
        element = manager.create(Element, "x")
        ref = weakref.ref(element)
        manager.getElements()
        element.delete()
        del element
        gc.collect()
        self.assertIsNone(ref())

    def test_pending_deleted_element_is_freed(self):
        manager = oe.TestManager()
        ref = weakref.ref(manager.create(Element, "x"))
        ref().delete()
        gc.collect()
        self.assertIsNone(ref())
        self.assertEqual(manager.getElements(), [])

    def test_element_made_outside_its_manager(self):
        manager = oe.TestManager()
        manager.create(Element, "listed")
        manager.getElements()
        stray = Element(manager, "stray")
        stray.delete()
        self.assertTrue(stray.isDeleted())
        self.assertEqual(names(manager), ["listed"])

    def test_delete_after_the_manager_is_gone(self):
        manager = oe.TestManager()
        element = Element(manager, "x")
        del manager
        gc.collect()
        self.assertIsNone(element.manager)
        element.delete()
        self.assertTrue(element.isDeleted())
        with self.assertRaisesRegex(RuntimeError, "not managed by a Component"):
            element.window


class ListingTest(unittest.TestCase):
    def setUp(self):
        self.manager = oe.TestManager()
        for n in "abcd":
            self.manager.create(Element, n)

    def test_no_filter_and_none(self):
        self.assertEqual(names(self.manager), list("abcd"))
        self.assertEqual([e.name for e in self.manager.getElements(None)], list("abcd"))
        self.assertEqual(names(self.manager, filter=None), list("abcd"))

    def test_filters_and_truth_values(self):
        results = {"a": True, "b": 0, "c": None, "d": 2.5}
        got = names(self.manager, filter=lambda e: results[e.name])
        self.assertEqual(got, ["a", "d"])

    def test_filter_results_of_any_type_count_by_their_truth_value(self):
        results = {"a": "yes", "b": "", "c": [0], "d": ()}
        self.assertEqual(names(self.manager, filter=lambda e: results[e.name]), ["a", "c"])

    def test_filter_result_whose_truth_value_raises(self):
        error = LookupError("no truth value")

        class NoTruth:
            def __bool__(self):
                raise error

        with self.assertRaises(LookupError) as caught:
            self.manager.getElements(lambda e: NoTruth())
        self.assertIs(caught.exception, error)
        self.assertEqual(names(self.manager), list("abcd"))

    def test_filter_that_raises(self):
        def failing(e):
            raise ValueError(e.name)

        with self.assertRaisesRegex(ValueError, "a"):
            self.manager.getElements(failing)
        self.assertEqual(names(self.manager), list("abcd"))

    def test_filter_that_edits_the_manager(self):
        manager = self.manager
        seen = []

        def editing(e):
            seen.append(e.name)
            if e.name == "a":
                manager.create(Element, "new")
                manager.getElements()[1].delete()  # deletes b
                manager.getElements(lambda x: True)
            if e.name == "c":
                e.delete()
            return True

        got = [e.name for e in manager.getElements(editing)]
        self.assertEqual(seen, list("abcd"))
        self.assertEqual(got, list("abcd"))
        self.assertEqual(names(manager), ["a", "d", "new"])

    def test_listing_returns_copies(self):
        listing = self.manager.getElements()
        listing.clear()
        self.assertEqual(len(self.manager.getElements()), 4)


class ModuleTest(unittest.TestCase):
    def test_class_hierarchy(self):
        self.assertTrue(issubclass(oe.TestManagedElement, oe.ManagedElement))
        self.assertTrue(issubclass(oe.TestManager, oe.Manager))
        self.assertTrue(issubclass(oe.Component, oe.ManagedElement))
        for cls in (oe.ManagedElement, oe.Manager, oe.Component):
            with self.subTest(cls=cls):
                with self.assertRaises(TypeError):
                    cls()

    def test_test_manager_works_without_window(self):
        manager = oe.TestManager()
        element = manager.create(oe.TestManagedElement)
        with self.assertRaisesRegex(
            RuntimeError, "^This element is not managed by a Component, can't get the associated Window$"
        ):
            element.window


if __name__ == "__main__":
    unittest.main()
