"""Shared base of the tests that need the engine started."""
import gc
import os
import tempfile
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


class FolderTestCase(ContextTestCase):
    """A ContextTestCase run in a temporary folder of its own (`self.folder`): the UI library
    writes imgui.ini into the current folder."""

    def setUp(self):
        self.previous_folder = os.getcwd()
        self.folder = tempfile.TemporaryDirectory()
        os.chdir(self.folder.name)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        os.chdir(self.previous_folder)
        self.folder.cleanup()
