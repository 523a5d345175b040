"""The UI manager and UI elements from scripts: the element walk frame by frame, identifiers and
properties, errors that must reach the script instead of the UI library, fonts, the image functions,
what the UI draws over the scene, and real clicks over an ImGui window and beside it."""
import gc
import os
import shutil
import struct
import unittest

import orvoengine as oe

import make_textures
from testkit.cases import FolderTestCase
from testkit.children import run_script
from testkit.screen import find_window, take_screenshot, xdotool

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
UNSET = -3.4028234663852886e38  # -FLT_MAX


def xy(v):
    return (v.x, v.y)


class Recorder(oe.UIElement):
    """Logs (frame, name) at each buildFrame and runs an optional action(element, frame)."""

    def __init__(self, ui, session, name, action=None):
        super().__init__(ui)
        self.session = session
        self.name = name
        self.action = action

    def buildFrame(self):
        self.session.log.append((self.session.frame, self.name))
        if self.action:
            self.action(self, self.session.frame)
        return 42  # ignored


class FrameClock(oe.UIElement):
    """First in the list: counts frames and closes the window after the last one."""

    def __init__(self, ui, session, frames):
        super().__init__(ui)
        self.session = session
        self.frames = frames

    def buildFrame(self):
        self.session.frame += 1
        if self.session.frame >= self.frames:
            self.window.close()


class Session:
    def __init__(self):
        self.frame = 0
        self.log = []

    def names(self, frame):
        return [name for f, name in self.log if f == frame]


class UITestCase(FolderTestCase):
    """A window with a UI manager, in a temporary folder (ImGui writes imgui.ini there)."""

    def setUp(self):
        super().setUp()
        self.session = Session()
        self.open()

    def open(self, rect=None):
        self.window = oe.Window_(rect) if rect is not None else oe.Window_(oe.iVec2(320, 240))
        self.ui = self.window.create(oe.UIManager_)

    def close(self):
        del self.ui, self.window
        gc.collect()

    def tearDown(self):
        self.close()
        super().tearDown()

    def run_frames(self, frames):
        self.ui.createAt(FrameClock, 0, self.session, frames)
        self.window.run()


class ElementTest(UITestCase):
    def test_identifiers_count_up_and_are_never_reused(self):
        a = self.ui.create(oe.UIElement)
        b = oe.UIElement(self.ui)  # made directly: an id all the same
        a.delete()
        c = self.ui.create(Recorder, self.session, "c")
        self.assertEqual([int(a.id) + 1, int(a.id) + 2], [int(b.id), int(c.id)])
        self.assertEqual(c.id, str(int(c.id)))
        with self.assertRaises(AttributeError):
            c.id = "x"
        # A fresh process starts at "0", whatever the classes.
        code = ("import orvoengine as oe\n"
                "class E(oe.UIElement): pass\n"
                "print(E(None).id, oe.UIElement(None).id)\n")
        out = run_script(code, check=True).stdout
        self.assertEqual(out.split(), ["0", "1"])

    def test_properties_are_copied_in_and_out(self):
        e = self.ui.create(oe.UIElement)
        self.assertTrue(e.enabled)
        self.assertEqual(xy(e.position), (UNSET, UNSET))
        self.assertEqual(xy(e.pivot), (0.0, 0.0))
        p = oe.Vec2(100, 50)
        e.position = p
        p.x = 7
        self.assertEqual(xy(e.position), (100.0, 50.0))
        e.position.y = 3
        self.assertEqual(xy(e.position), (100.0, 50.0))
        e.pivot = oe.Vec2(1, 0)
        e.enabled = False
        self.assertEqual((xy(e.pivot), e.enabled), ((1.0, 0.0), False))
        with self.assertRaises(TypeError):
            e.position = None
        self.assertIs(e.manager, self.ui)
        self.assertIs(e.window, self.window)
        self.assertIs(self.ui.window, self.window)
        self.assertIsInstance(self.ui, oe.Component)
        self.assertIsInstance(self.ui, oe.Manager)

    def test_the_walk_frame_by_frame(self):
        s = self.session
        late = []

        def first(element, frame):
            if frame == 2:
                d.delete()  # later in this walk: still built in this frame
                late.append(self.ui.create(Recorder, s, "e"))  # built from the next frame on
                # Deleted with no script reference: its Python object goes at once, and the
                # walk, which still holds the element, finds no buildFrame to call.
                for element in self.ui.getElements():
                    if getattr(element, "name", None) == "f":
                        element.delete()
            if frame == 3:
                b.enabled = True

        self.ui.create(Recorder, s, "a", first)
        b = self.ui.create(Recorder, s, "b")
        b.enabled = False
        self.ui.create(oe.UIElement)  # draws nothing

        class NoHook(oe.UIElement):
            pass

        self.ui.create(NoHook)
        d = self.ui.create(Recorder, s, "d")
        self.ui.create(Recorder, s, "f")
        self.run_frames(4)
        self.assertEqual(s.names(1), ["a", "d", "f"])
        self.assertEqual(s.names(2), ["a", "d"])
        # Enabled by an earlier element of the same walk: built in that walk.
        self.assertEqual(s.names(3), ["a", "b", "e"])
        self.assertEqual(s.names(4), ["a", "b", "e"])
        # The disabled element kept its place in the list.
        self.assertEqual([getattr(x, "name", None) for x in self.ui.getElements()],
                         [None, "a", "b", None, None, "e"])

    def test_an_error_in_buildFrame_reaches_run_and_a_new_ui_works(self):
        s = self.session

        def fail(element, frame):
            if frame == 2:
                raise ValueError("broken element")

        self.ui.create(Recorder, s, "bad", fail)
        self.ui.create(Recorder, s, "after")
        with self.assertRaisesRegex(ValueError, "broken element"):
            self.run_frames(10)
        self.assertEqual(s.names(2), ["bad"])  # the walk stopped there
        self.close()
        self.session = s = Session()
        self.open()
        self.ui.create(Recorder, s, "fine")
        self.run_frames(3)
        self.assertEqual(s.names(3), ["fine"])

    def test_one_ui_manager_at_a_time(self):
        with self.assertRaisesRegex(RuntimeError, "already exists"):
            oe.UIManager_(self.window)
        with self.assertRaises(TypeError):
            oe.UIManager_()
        element = self.ui.create(oe.UIElement)
        self.close()
        # The element outlives its manager: asking for its window is an error, not a crash.
        with self.assertRaises(RuntimeError):
            element.window
        self.assertIsNone(element.manager)
        # A window that has run has no SDL window left for the UI.
        closed = oe.Window_(oe.iVec2(320, 240))
        closed.run(0)
        with self.assertRaisesRegex(RuntimeError, "open window"):
            closed.create(oe.UIManager_)
        self.assertEqual(closed.getElements(), [])
        del closed
        self.open()
        self.ui.create(Recorder, self.session, "again")
        self.run_frames(2)
        self.assertEqual(self.session.names(2), ["again"])


class FontTest(UITestCase):
    def test_font_errors_are_python_errors(self):
        for call in (lambda p: self.ui.setDefaultFont(p, 13), lambda p: self.ui.setH2Font(p, 13)):
            with self.assertRaisesRegex(RuntimeError, "/no/such/font.ttf"):
                call("/no/such/font.ttf")
            with self.assertRaisesRegex(RuntimeError, os.path.abspath(__file__)):
                call(os.path.abspath(__file__))  # not a font
        with self.assertRaisesRegex(RuntimeError, "/missing/italic.ttf"):
            self.ui.setDefaultFont(FONT, 13, italicPath="/missing/italic.ttf")
        for size in (0, -5, float("nan"), 1e9):
            with self.assertRaises(ValueError):
                self.ui.setH1Font(FONT, size)
        with self.assertRaises(TypeError):
            self.ui.markdown(text="keyword names are not taken")

        def font_in_frame(element, frame):
            self.ui.setH3Font(FONT, 20)

        self.ui.create(Recorder, self.session, "x", font_in_frame)
        with self.assertRaisesRegex(RuntimeError, "buildFrame"):
            self.run_frames(3)

    def test_fonts_with_keywords_and_markdown_in_a_frame(self):
        self.ui.setH1Font(fontPath=FONT, sizePx=26, showSeparator=False)
        self.ui.setH2Font(FONT, 20)
        self.ui.setH3Font(FONT, 17, False)
        self.ui.setDefaultFont(fontPath=FONT, sizePx=14, italicPath="", boldPath="")
        self.ui.setDefaultFont(FONT, 12)  # under 13 pixels: the library's own style sizes
        s = self.session

        def text(element, frame):
            self.ui.markdown("# Heading\n\n#### Deeper\n\nplain *slanted* **strong**\n\n* item\n---\n")

        self.ui.create(Recorder, s, "text", text)
        self.run_frames(4)
        self.assertEqual(s.names(4), ["text"])


class ImageTest(UITestCase):
    def test_image_functions_need_a_frame_and_check_their_arguments(self):
        texture = oe.Texture()
        size = oe.Vec2(16, 16)
        for call in (lambda: oe.image(texture, size), lambda: oe.image_button(texture, size),
                     lambda: oe.image_button_fixed_ratio(texture, size), lambda: self.ui.markdown("text")):
            with self.assertRaisesRegex(RuntimeError, "buildFrame"):
                call()
        results = []

        def draw(element, frame):
            if frame != 2:
                return
            white, clear = oe.Color(255, 255, 255, 255), oe.Color(0, 0, 0, 0)
            results.append(oe.image(texture=texture, size=size, uv0=oe.Vec2(0, 0), uv1=oe.Vec2(1, 1),
                                    tint_col=white, border_col=clear))
            results.append(oe.image_button(texture=texture, size=size, uv0=oe.Vec2(0, 0), uv1=oe.Vec2(1, 1),
                                           frame_padding=2, bg_col=clear, tint_col=white))
            for bad in (lambda: oe.image_button_fixed_ratio(texture=texture, size=size, frame_padding=-1,
                                                            bg_col=clear, tint_col=white),  # height 0
                        lambda: oe.image_button_fixed_ratio(texture, oe.Vec2(10, 0)),
                        lambda: oe.image(texture, oe.Vec2(float("nan"), 1))):
                with self.assertRaises(ValueError):
                    bad()
            for bad in (lambda: oe.image(None, size), lambda: oe.image(texture, size, tint_col=None),
                        lambda: oe.image_button(texture, size, bogus=1)):
                with self.assertRaises(TypeError):
                    bad()
            self.ui.markdown("")
            results.append("done")

        self.ui.create(Recorder, self.session, "images", draw)
        self.run_frames(3)
        self.assertEqual(results, [None, False, "done"])


LEFT, TOP = 200, 150


# With the default style, ImGui's implicit window sits at (60, 60) with a 19-pixel title bar and
# 8 pixels of padding; a 64-pixel image button with the default frame padding (4, 3) spans
# x 68..139, y 87..156 and its image x 72..135, y 90..153.
BUTTON_CENTRE = (104, 122)
BESIDE = (30, 30)


@unittest.skipUnless(shutil.which("xwd") and shutil.which("xdotool"), "xwd and xdotool are needed")
class ScreenTest(UITestCase):
    def open(self, rect=None):
        super().open(oe.iVec4(LEFT, TOP, 320, 241))

    def test_the_ui_is_drawn_over_the_terrain(self):
        texture_path = os.path.join(self.folder.name, "blue.png")
        make_textures.write_png(texture_path, 2, 2, [[(0, 0, 255, 255)] * 2] * 2)
        # The terrain comes before the UI manager in the window's list.
        terrain = self.window.createAt(oe.Heightmap, 0, oe.iVec2(40, 40))
        terrain.setColors([oe.Color(200, 40, 40, 255)] * (41 * 41))
        camera = self.window.camera
        camera.lerpTimeMs = 0
        camera.targetPosition = oe.Vec3(20, 20, 25)
        camera.targetDirection = oe.Vec3(0, 0, -1)
        camera.targetUpVector = oe.Vec3(0, 1, 0)
        texture = oe.Texture(texture_path)
        shots = []

        def draw(element, frame):
            oe.image(texture, oe.Vec2(64, 64))
            if frame == 6:
                shots.append(take_screenshot(find_window((320, 241))))

        self.ui.create(Recorder, self.session, "image", draw)
        self.run_frames(6)
        shot, = shots
        r, g, b = shot.pixel(*BESIDE)
        self.assertGreater(r, 2 * max(g, b))  # the terrain
        r, g, b = shot.pixel(*BUTTON_CENTRE)
        self.assertGreater(b, 200)  # the image, drawn by the UI on top
        self.assertLess(max(r, g), 60)

    def test_a_real_click_on_an_image_button_and_beside_it(self):
        s = self.session
        log = []

        class Events(oe.EventManager_):
            def _processEvent(self, window, event):
                log.append(("all", struct.unpack_from("<I", event)[0], s.frame + 1))
                return super()._processEvent(window, event)

        class Listener(oe.EventListener_):
            def handleEvent_(self, window, event):
                log.append(("listener", struct.unpack_from("<I", event)[0], s.frame + 1))
                return False

        events = self.window.createAt(Events, 0)
        # However slow the frames, a press and release a few frames apart stay a click.
        events.longClickTimeout = 1000000
        events.create(Listener)
        texture = oe.Texture()
        pressed = []
        script = {
            2: lambda: xdotool("mousemove", LEFT + BESIDE[0], TOP + BESIDE[1]),
            4: lambda: xdotool("mousedown", 1),
            5: lambda: xdotool("mouseup", 1),
            8: lambda: xdotool("mousemove_relative", "--", BUTTON_CENTRE[0] - BESIDE[0], BUTTON_CENTRE[1] - BESIDE[1]),
            11: lambda: xdotool("mousedown", 1),
            14: lambda: xdotool("mouseup", 1),
        }

        def draw(element, frame):
            if oe.image_button(texture, oe.Vec2(64, 64)):
                pressed.append(frame)
            if frame in script:
                script[frame]()

        self.ui.create(Recorder, s, "button", draw)
        try:
            self.run_frames(20)
        finally:
            xdotool("mouseup", 1)
        down, up = 0x401, 0x402

        def frames(who, kind, after=0, before=99):
            return [f for w, t, f in log if w == who and t == kind and after < f < before]

        # Beside the ImGui window the listener gets the press, the release and the click.
        self.assertEqual(len(frames("listener", down, 4, 8)), 1)
        self.assertEqual(len(frames("listener", up, 5, 8)), 1)
        self.assertEqual(frames("listener", oe.EVENT_CLICK, 5, 8), frames("listener", up, 5, 8))
        # Over it the UI keeps them, and the button is pressed in the frame of the release.
        release, = frames("all", up, 14)
        self.assertEqual(len(frames("all", down, 11, 14)), 1)
        self.assertEqual([w for w, t, f in log if f > 11 and t in (down, up, oe.EVENT_CLICK)], ["all", "all"])
        self.assertEqual(pressed, [release])


if __name__ == "__main__":
    unittest.main()
