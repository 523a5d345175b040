"""Delegates: binding, unbinding, broadcasting and the error that names the
callable whose arguments did not fit."""
import sys
import unittest

import orvoengine as oe


class Recorder:
    def __init__(self):
        self.calls = []

    def method(self, *args):
        self.calls.append(("method",) + args)


class DelegateTest(unittest.TestCase):
    def test_broadcast_calls_in_binding_order_with_positional_arguments(self):
        calls = []
        d = oe.Delegate()
        d.broadcast()  # empty: nothing happens
        first = lambda *a: calls.append(("first",) + a)
        second = lambda *a: calls.append(("second",) + a)
        d.bind(first)
        d.bind(second)
        d.bind(first)
        self.assertIsNone(d.broadcast(1, "x"))
        self.assertEqual(calls, [("first", 1, "x"), ("second", 1, "x"), ("first", 1, "x")])
        calls.clear()
        d.unbind(first)  # both entries go
        d.broadcast()
        self.assertEqual(calls, [("second",)])
        d.unbind(print)  # not bound: nothing
        d.unbindAll()
        d.broadcast()
        self.assertEqual(calls, [("second",)])

    def test_bound_methods_compare_equal(self):
        r = Recorder()
        d = oe.Delegate()
        d.bind(r.method)
        d.unbind(r.method)  # another bound-method object, same function and instance
        d.broadcast(5)
        self.assertEqual(r.calls, [])

    def test_changes_during_a_broadcast(self):
        d = oe.Delegate()
        calls = []

        def late():
            calls.append("late")

        def binder():
            calls.append("binder")
            if len(calls) < 3:
                d.bind(late)

        d.bind(binder)
        d.broadcast()
        self.assertEqual(calls, ["binder", "late"])

        calls.clear()
        d.unbindAll()
        a = lambda: calls.append("a")
        c = lambda: calls.append("c")

        def remover():
            calls.append("remover")
            d.unbind(a)

        d.bind(a)
        d.bind(remover)
        d.bind(c)
        # remover shifts c into its own position: c is skipped this time.
        d.broadcast()
        self.assertEqual(calls, ["a", "remover"])
        calls.clear()
        d.broadcast()
        self.assertEqual(calls, ["remover", "c"])

    def test_type_error_names_the_callable(self):
        def needs_one(value):
            pass

        def raises_inside():
            raise TypeError("inner problem")

        later = []
        out, err = sys.stdout, sys.stderr
        for callable_, expected in ((needs_one, "TypeError: " + needs_one.__qualname__ + "() missing 1 required positional argument"),
                                    (raises_inside, "TypeError: inner problem")):
            with self.subTest(callable=callable_.__name__):
                d = oe.Delegate()
                d.bind(callable_)
                d.bind(lambda: later.append(1))
                with self.assertRaises(TypeError) as caught:
                    d.broadcast()
                prefix = "Invalid broadcast arguments when calling callback " + str(callable_) + "\n"
                message = str(caught.exception)
                self.assertTrue(message.startswith(prefix), message)
                self.assertTrue(message[len(prefix):].startswith(expected), message)
                self.assertIs(sys.stdout, out)
                self.assertIs(sys.stderr, err)
        self.assertEqual(later, [])

    def test_other_errors_propagate_unchanged(self):
        error = KeyError("mine")
        later = []

        def fails():
            raise error

        d = oe.Delegate()
        d.bind(fails)
        d.bind(lambda: later.append(1))
        with self.assertRaises(KeyError) as caught:
            d.broadcast()
        self.assertIs(caught.exception, error)
        self.assertEqual(later, [])

    def test_callable_whose_text_cannot_be_made(self):
        class NoText:
            def __call__(self):
                raise TypeError("bad call")

            def __str__(self):
                raise ValueError("no text")

        out, err = sys.stdout, sys.stderr
        d = oe.Delegate()
        d.bind(NoText())
        with self.assertRaisesRegex(ValueError, "no text"):
            d.broadcast()
        self.assertIs(sys.stdout, out)
        self.assertIs(sys.stderr, err)

    def test_refused_arguments(self):
        d = oe.Delegate()
        for bad in (None, 3, "text"):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError):
                    d.bind(bad)
                with self.assertRaises(TypeError):
                    d.unbind(bad)
        with self.assertRaises(TypeError):
            d.broadcast(value=1)
        with self.assertRaises(TypeError):
            oe.Delegate(1)

    def test_equality_error_during_unbind(self):
        class Touchy:
            def __init__(self, name):
                self.name = name

            def __call__(self):
                pass

            def __eq__(self, other):
                if self.name == "bad":
                    raise RuntimeError("cannot compare")
                return self is other

        plain, bad, other = Touchy("plain"), Touchy("bad"), Touchy("other")
        d = oe.Delegate()
        for c in (plain, bad, other):
            d.bind(c)
        with self.assertRaisesRegex(RuntimeError, "cannot compare"):
            d.unbind(plain)
        # The delegate still works and holds only callables.
        d.broadcast()


if __name__ == "__main__":
    unittest.main()
