"""Test cases that need the engine started: a live Context per test, a temporary current folder, a window."""
import gc
import os
import shutil
import tempfile
import unittest

import orvoengine as oe

HIDDEN = 0x8  # SDL_WINDOW_HIDDEN: a window that draws without being shown


class ContextTestCase(unittest.TestCase):
    """Every test runs with a live Context, released afterwards together with
    whatever the test left that held on to SDL or the GL context."""

    def setUp(self):
        self.context = oe.Context()

    def tearDown(self):
        gc.collect()
        del self.context
        gc.collect()

    def temporary_folder(self, prefix="orvo_test_"):
        """A new temporary folder (its path), removed with what it holds once the test is over."""
        folder = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, folder)
        return folder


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


class WindowTestCase(ContextTestCase):
    """A ContextTestCase with a window, `self.window`, of `window_size` and `window_flags` (hidden unless a
    subclass says otherwise), deleted before the Context. Mixed with FolderTestCase (listed after it), the
    window lives in the temporary folder."""

    window_size = (64, 48)
    window_flags = HIDDEN

    def setUp(self):
        super().setUp()
        self.window = oe.Window_(oe.iVec2(*self.window_size), self.window_flags)

    def tearDown(self):
        self.__dict__.pop("window", None)
        super().tearDown()
