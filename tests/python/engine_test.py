"""Shared base of the tests that need the engine started."""
import gc
import unittest

import orvoengine as oe


class ContextTestCase(unittest.TestCase):
    """Every test runs with a live Context, released afterwards together with
    whatever the test left that held on to SDL or the GL context."""

    def setUp(self):
        self.context = oe.Context()

    def tearDown(self):
        gc.collect()
        del self.context
        gc.collect()
