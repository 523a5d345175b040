"""The user interface under careless and hostile scripts: font sizes and font calls the atlas cannot
take, window names the UI library keeps for itself, a UI manager kept by the script after its run,
textures of an ended window, elements listed twice, and what the error messages say. Scripts that
used to end the interpreter run in child processes, where a signal is a failure."""
import gc
import inspect
import json
import os
import re
import shutil
import tempfile
import textwrap
import unittest
import zlib

import orvoengine as oe

from testkit.cases import FolderTestCase
from testkit.children import run_script
from testkit.images import write_png

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Shared by the child scripts: a context, real input, and a loop driven by simulation steps that
# switch the speed factor, so that no frame runs more than one step (however long frames take).
PRELUDE = textwrap.dedent('''
    import json, struct, sys
    import orvoengine as oe
    from testkit.screen import xdotool
    FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    LEFT, TOP = 200, 150

    def scripted(window, script):
        """Runs `window` through the actions of `script`, one per simulation step number."""
        timers = window.create(oe.TimerManager)
        state = {"step": 0}

        def on_step():
            state["step"] += 1
            window.simulationSpeedFactor = 1.0 if state["step"] % 2 else 0.999
            action = script.get(state["step"])
            if action:
                action()

        timers.addTimer(on_step, 0.0, True)
        window.simulationStepTime = 10
        window.run(max(script) + 1)

    def answer(call):
        """What call() says: "accepted", or the message of the RuntimeError it raised."""
        try:
            call()
            return "accepted"
        except RuntimeError as e:
            return str(e)

    context = oe.Context()
''')


def run_with_prelude(body):
    """Runs PRELUDE + body in a fresh interpreter in a temporary folder; fails the test on a
    signal or a non-zero status, and returns what the child printed."""
    with tempfile.TemporaryDirectory() as folder:
        return run_script(PRELUDE + textwrap.dedent(body), cwd=folder, check=True).stdout


def colliding_name(prefix, target):
    """A name of `prefix` and 40 letters 'a' or 'b' whose CRC-32 (the hash ImGui finds windows by)
    equals that of `target`. CRC-32 is affine in the message bits, so the letters solve a linear
    system over GF(2)."""
    count = 40
    base = prefix + "a" * count
    crc = zlib.crc32(base.encode())
    columns = []
    for i in range(count):
        flipped = prefix + "a" * i + "b" + "a" * (count - i - 1)
        columns.append(zlib.crc32(flipped.encode()) ^ crc)
    want = crc ^ zlib.crc32(target.encode())
    # Gaussian elimination: rows are (column value, set of positions it stands for).
    basis = []
    for i, value in enumerate(columns):
        combo = 1 << i
        for bvalue, bcombo in basis:
            if value ^ bvalue < value:
                value, combo = value ^ bvalue, combo ^ bcombo
        if value:
            basis.append((value, combo))
            basis.sort(reverse=True)
    chosen = 0
    for bvalue, bcombo in basis:
        if want ^ bvalue < want:
            want, chosen = want ^ bvalue, chosen ^ bcombo
    if want:
        return None
    name = prefix + "".join("b" if chosen >> i & 1 else "a" for i in range(count))
    assert zlib.crc32(name.encode()) == zlib.crc32(target.encode())
    return name


class FontLimitTest(unittest.TestCase):
    def test_a_font_too_large_for_the_atlas_is_refused_before_anything_changes(self):
        out = run_with_prelude('''
            w = oe.Window_(oe.iVec2(320, 240))
            ui = w.create(oe.UIManager_)
            try:
                ui.setH1Font(FONT, 400)
            except ValueError as e:
                print(json.dumps(str(e)))
            w.run(2)
        ''')
        message = json.loads(out.splitlines()[0])
        self.assertIn("at 400 pixels has glyphs too large", message)
        self.assertIn("at most 65536 pixels", message)
        self.assertIn("this font takes at most 341 pixels", message)

    def test_the_largest_sizes_taken_build_and_draw(self):
        # The limits found by measuring are those of the atlas builder: at the largest size taken,
        # upright, slanted and bold glyphs all build (the next size is refused).
        out = run_with_prelude('''
            import re
            w = oe.Window_(oe.iVec2(320, 240))
            ui = w.create(oe.UIManager_)
            sizes = {}
            for name, call in (("heading", lambda s: ui.setH1Font(FONT, s)),
                               ("default", lambda s: ui.setDefaultFont(FONT, s))):
                try:
                    call(512)
                except ValueError as e:
                    sizes[name] = int(re.search(r"takes? at most (\\d+) pixels", str(e)).group(1))
                call(sizes[name])
                try:
                    call(sizes[name] + 1)
                    sizes[name] = "accepted one more"
                except ValueError:
                    pass
            class Text(oe.UIElement):
                def buildFrame(self):
                    self.manager.markdown("# big\\n\\nplain *slanted* **bold**")
            ui.create(Text)
            w.run(3)
            print(json.dumps(sizes))
        ''')
        sizes = json.loads(out.splitlines()[-1])
        self.assertEqual(sizes["heading"], 341)
        # The bold variant made from the same file has the largest glyphs.
        self.assertIsInstance(sizes["default"], int)
        self.assertLess(sizes["default"], 341)
        self.assertGreater(sizes["default"], 300)

    def test_fonts_set_again_and_again_replace_their_fonts(self):
        # Each call used to add its fonts to the atlas for good, until the atlas builder found
        # no room for them and ended the process.
        run_with_prelude('''
            w = oe.Window_(oe.iVec2(320, 240))
            ui = w.create(oe.UIManager_)
            for i in range(40):
                ui.setH1Font(FONT, 300)
            w.run(2)
        ''')
        out = run_with_prelude('''
            import resource
            w = oe.Window_(oe.iVec2(320, 240))
            ui = w.create(oe.UIManager_)
            for i in range(3):
                ui.setDefaultFont(FONT, 40)
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            for i in range(200):
                ui.setDefaultFont(FONT, 40)
            after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            w.run(2)
            print(json.dumps({"growth_kib": after - before}))
        ''')
        # Three fonts of 40 pixels are about a million glyph pixels each time. (The sanitizers'
        # allocator keeps what is freed for a while: there the memory tells nothing.)
        if os.environ.get("ORVO_SANITIZED") != "1":
            self.assertLess(json.loads(out.splitlines()[-1])["growth_kib"], 64 * 1024)


class SmallFontTest(unittest.TestCase):
    def test_default_fonts_under_13_pixels_draw_windows_with_scrollbars(self):
        # Such sizes used to scale every style size to 0, which the UI library's assertion on the
        # scrollbar's size ended the process for; set from a timer between frames too.
        out = run_with_prelude('''
            for size, when in ((12, "before"), (1, "before"), (12.9, "between frames"), (5, "between frames")):
                w = oe.Window_(oe.iVec2(320, 240))
                ui = w.create(oe.UIManager_)
                class Lines(oe.UIElement):
                    def buildFrame(self):
                        self.manager.markdown("line\\n\\n" * 100)
                ui.create(Lines)
                if when == "before":
                    ui.setDefaultFont(FONT, size)
                    w.run(10)
                else:
                    scripted(w, {3: lambda: ui.setDefaultFont(FONT, size), 8: lambda: None})
                ui.delete()
                print(size)
        ''')
        self.assertEqual(out.split(), ["12", "1", "12.9", "5"])


RESERVED = ["##Tooltip_00", "##Tooltip_7", "##Tooltip_123", "##Popup_deadbeef", "##Menu_01", "##Combo_00",
            "##MainMenuBar", "###NavWindowingList", "any label###NavWindowingList", "Debug##Default",
            "##Tooltip_00\0after a NUL"]


class ReservedWindowNameTest(FolderTestCase):
    def setUp(self):
        super().setUp()
        self.window = oe.Window_(oe.iVec2(160, 120))
        self.ui = self.window.create(oe.UIManager_)

    def tearDown(self):
        self.ui.delete()
        del self.ui, self.window
        gc.collect()
        super().tearDown()

    def test_names_of_the_libraries_own_windows_are_refused(self):
        plot = self.ui.create(oe.Plot, "fine")
        forged = colliding_name("plot ", "##Tooltip_00")
        self.assertIsNotNone(forged)
        for name in RESERVED + [forged, colliding_name("x", "Debug##Default")]:
            with self.subTest(name=name):
                with self.assertRaisesRegex(ValueError, "keeps for its own"):
                    self.ui.create(oe.Plot, name)
                with self.assertRaisesRegex(ValueError, "keeps for its own"):
                    plot.title = name
        self.assertEqual(plot.title, "fine")
        self.assertEqual(self.ui.getElements(), [plot])
        # Names that only look alike are windows of their own.
        for name in ["Tooltip_00", "##Tooltip", "x##Tooltip_00", "##Tooltip_0x", "Debug", "##Menu_", "a##b###c"]:
            plot.title = name
            self.assertEqual(plot.title, name)

    def test_a_tooltip_shown_by_real_hover_beside_plots_of_similar_names(self):
        if not shutil.which("xdotool"):
            self.skipTest("xdotool is needed")
        out = run_with_prelude('''
            w = oe.Window_(oe.iVec4(LEFT, TOP, 320, 240))
            ui = w.create(oe.UIManager_)
            for name in ("Tooltip_00", "x##Tooltip_00", "##Tooltip"):
                plot = ui.create(oe.Plot, name)
                plot.position = oe.Vec2(0, 300)
            refused = 0
            try:
                ui.create(oe.Plot, "##Tooltip_00")
            except ValueError:
                refused += 1
            class Link(oe.UIElement):
                def buildFrame(self):
                    self.manager.markdown("[link](https://example.org/a) and text")
            ui.create(Link)
            # The fallback window's text starts at (68, 87): the link is under (74, 93).
            scripted(w, {1: lambda: xdotool("mousemove", LEFT + 70, TOP + 90),
                         3: lambda: xdotool("mousemove_relative", "--", 4, 3),
                         5: lambda: xdotool("mousemove_relative", "--", 1, 0),
                         12: lambda: None})
            print(refused)
        ''')
        self.assertEqual(out.split(), ["1"])


KEPT_UI = '''
    w1 = oe.Window_(oe.iVec4(LEFT, TOP, 320, 240))
    ui = w1.create(oe.UIManager_)
    class Panel(oe.UIElement):
        def buildFrame(self):
            self.manager.markdown("The mouse ends run 1 over this panel.\\n\\n" + "A line\\n\\n" * 8)
    ui.create(Panel)
    w1.create(oe.EventManager_)
    # The fallback window of the panel covers (60, 60) to the window's lower right corner.
    scripted(w1, {1: lambda: xdotool("mousemove", LEFT + 150, TOP + 150),
                  3: lambda: xdotool("mousemove_relative", "--", 3, 3),
                  6: lambda: xdotool("mousemove_relative", "--", 1, 1),
                  9: lambda: None})
    if DELETE:
        ui.delete()

    w2 = oe.Window_(oe.iVec4(LEFT, TOP, 320, 240))
    terrain = w2.create(oe.Heightmap, oe.iVec2(16, 16))
    events = w2.create(oe.EventManager_)
    motions = []
    class Listener(oe.EventListener_):
        def handleEvent_(self, window, event):
            if struct.unpack_from("<I", event)[0] == 0x400:  # SDL_MOUSEMOTION
                motions.append(1)
            return False
    events.create(Listener)
    selector = w2.create(oe.HeightmapSelector, terrain)
    camera = w2.camera
    camera.lerpTimeMs = 0
    camera.targetPosition = oe.Vec3(8.0, 8.0, 20.0)
    camera.targetDirection = oe.Vec3(0, 0, -1)
    camera.targetUpVector = oe.Vec3(0, 1, 0)
    pointed = []
    scripted(w2, {2: lambda: xdotool("mousemove_relative", "--", -100, -90),
                  4: lambda: pointed.append((selector.pointedPos.x, selector.pointedPos.y)),
                  5: lambda: xdotool("mousemove_relative", "--", 150, 0),
                  8: lambda: pointed.append((selector.pointedPos.x, selector.pointedPos.y)),
                  9: lambda: None})

    held = {"setDefaultFont": answer(lambda: ui.setDefaultFont(FONT, 13)),
            "setH2Font": answer(lambda: ui.setH2Font(FONT, 13)),
            "markdown": answer(lambda: ui.markdown("text")),
            "create": answer(lambda: ui.create(oe.UIElement))}
    w3 = oe.Window_(oe.iVec2(64, 48))
    w3.create(oe.UIManager_)
    print(json.dumps({"motions": len(motions), "pointed": pointed, "held": held,
                      "elements": len(ui.getElements())}))
'''


@unittest.skipUnless(shutil.which("xdotool"), "xdotool is needed")
class KeptUIManagerTest(unittest.TestCase):
    def check(self, delete):
        out = run_with_prelude("DELETE = %s\n" % delete + textwrap.dedent(KEPT_UI))
        result = json.loads(out.splitlines()[-1])
        # The next window's listeners and selector get the mouse: no UI is left to claim it.
        self.assertGreater(result["motions"], 0)
        first, second = result["pointed"]
        self.assertNotEqual(first, second)
        for call, answer in result["held"].items():
            self.assertRegex(answer, "has let go of the UI: it was deleted, or its window's run has ended",
                             call)
        return result

    def test_a_deleted_ui_manager_kept_by_the_script_lets_go_at_once(self):
        self.assertEqual(self.check(True)["elements"], 0)

    def test_a_ui_manager_whose_run_ended_lets_go_and_keeps_its_elements(self):
        self.assertEqual(self.check(False)["elements"], 1)


class DeletedDuringTheRunTest(unittest.TestCase):
    def test_the_run_goes_on_when_a_script_deletes_its_ui_manager(self):
        # From a timer (between frames) and from an element's own frame: the frames after it
        # build and draw no UI, and the next UI manager can be made at once.
        out = run_with_prelude('''
            results = []
            for where in ("timer", "frame"):
                w = oe.Window_(oe.iVec2(160, 120))
                ui = w.create(oe.UIManager_)
                built = []
                class Element(oe.UIElement):
                    def buildFrame(self):
                        built.append(1)
                        self.manager.markdown("text")
                        if where == "frame" and len(built) == 3:
                            ui.delete()
                            self.manager.markdown("still in the frame it was deleted in")
                ui.create(Element)
                at_deletion = []
                def delete():
                    if where == "timer":
                        at_deletion.append(len(built))
                        ui.delete()
                scripted(w, {4: delete, 9: lambda: None})
                results.append((at_deletion or [3])[0] - len(built))
                again = oe.Window_(oe.iVec2(64, 48))
                again.create(oe.UIManager_).delete()
            print(json.dumps(results))
        ''')
        # No element was built after the frame of the deletion.
        self.assertEqual(json.loads(out.splitlines()[-1]), [0, 0])


class DeletedInItsFrameTest(unittest.TestCase):
    def test_a_ui_manager_deleted_in_its_frame_takes_no_element_and_a_new_one_comes_after_the_frame(self):
        out = run_with_prelude('''
            w = oe.Window_(oe.iVec2(160, 120))
            ui = w.create(oe.UIManager_)
            answers = {}
            built = []

            class Deleter(oe.UIElement):
                def buildFrame(self):
                    built.append(1)
                    if len(built) == 2:
                        ui.delete()
                        answers["create"] = answer(lambda: ui.create(oe.UIElement))
                        answers["createAt"] = answer(lambda: ui.createAt(oe.UIElement, 0))
                        answers["new manager"] = answer(lambda: w.create(oe.UIManager_))
            ui.create(Deleter)
            later = []
            def new_manager():
                later.append(w.create(oe.UIManager_))
                later[0].create(oe.UIElement)
            scripted(w, {6: new_manager, 9: lambda: None})
            print(json.dumps({"answers": answers, "built": len(built), "elements": len(ui.getElements()),
                              "later": [len(m.getElements()) for m in later]}))
        ''')
        result = json.loads(out.splitlines()[-1])
        answers = result["answers"]
        for call in ("create", "createAt"):
            self.assertEqual(answers[call], "UIManager_.create: this UIManager_ was deleted and takes no new "
                                            "elements; a new UIManager_ can be made once the frame it was deleted "
                                            "in has ended", call)
        self.assertEqual(answers["new manager"], "A UIManager already exists: the one deleted during this frame "
                                                 "lets go of the UI at the end of its frame; make the new one after "
                                                 "that (from a timer or a later frame)")
        self.assertEqual((result["built"], result["elements"], result["later"]), (2, 0, [1]))


class StaleTextureTest(FolderTestCase):
    def test_a_texture_from_before_the_last_context_went_is_refused_by_the_image_functions(self):
        path = os.path.join(self.folder.name, "red.png")
        write_png(path, 2, 2, (255, 0, 0, 255))
        first = oe.Window_(oe.iVec2(64, 48))
        texture = oe.Texture(path)
        first.run(1)
        del first
        del self.context  # the GL context goes with the last Context
        gc.collect()
        self.context = oe.Context()
        calls = [lambda: oe.image(texture, oe.Vec2(16, 16)),
                 lambda: oe.image_button(texture, oe.Vec2(16, 16)),
                 lambda: oe.image_button_fixed_ratio(texture, oe.Vec2(16, 16))]
        for call in calls:
            with self.subTest(call=inspect.getsource(call).strip()):
                window = oe.Window_(oe.iVec2(64, 48))
                ui = window.create(oe.UIManager_)

                class Images(oe.UIElement):
                    def buildFrame(self):
                        call()

                ui.create(Images)
                with self.assertRaisesRegex(RuntimeError, "red.png' was made in an OpenGL context that has ended"):
                    window.run(3)
                ui.delete()
        # A texture of the window that runs draws.
        window = oe.Window_(oe.iVec2(64, 48))
        ui = window.create(oe.UIManager_)
        fresh = oe.Texture(path)
        drawn = []

        class Image(oe.UIElement):
            def buildFrame(self):
                oe.image(fresh, oe.Vec2(16, 16))
                drawn.append(oe.image_button_fixed_ratio(fresh, oe.Vec2(16, 16)))

        ui.create(Image)
        window.run(3)
        self.assertGreater(len(drawn), 0)
        self.assertFalse(any(drawn))
        ui.delete()


class Element(oe.TestManagedElement):
    pass


class Listener(oe.EventListener_):
    pass


class ListedOnceTest(FolderTestCase):
    def test_a_factory_returning_a_listed_a_foreign_or_a_deleted_element_is_refused(self):
        window = oe.Window_(oe.iVec2(64, 48))
        other_window = oe.Window_(oe.iVec2(64, 48))
        ui = window.create(oe.UIManager_)
        events = window.create(oe.EventManager_)
        other_events = oe.EventManager_(window)
        first, second = oe.TestManager(), oe.TestManager()
        # The manager, an element it lists, one made with another manager, one made with none.
        # (There is one UI manager at a time.)
        listed = {
            "UIManager_": (ui, ui.create(oe.UIElement), None, oe.UIElement(None)),
            "Window_": (window, window.create(oe.TimerManager), oe.TimerManager(other_window), None),
            "EventManager_": (events, events.create(Listener), Listener(other_events), Listener(None)),
            "TestManager": (first, first.create(Element), Element(second), Element(None)),
        }
        for name, (manager, element, foreign, orphan) in listed.items():
            with self.subTest(manager=name):
                before = manager.getElements()
                with self.assertRaisesRegex(ValueError, "^%s.create: .* already listed" % name):
                    manager.create(lambda m: element)
                with self.assertRaisesRegex(ValueError, "^%s.create: .* already listed" % name):
                    manager.create(lambda m: second.create(Element) if name == "TestManager" else element)
                for stranger in (foreign, orphan):
                    if stranger is not None:
                        with self.assertRaisesRegex(ValueError, "^%s.create: .* of another manager \\(or of "
                                                                "none\\)" % name):
                            manager.createAt(lambda m: stranger, 0)
                element.delete()
                with self.assertRaisesRegex(ValueError, "^%s.create: .* was deleted" % name):
                    manager.create(lambda m: element)
                self.assertEqual(manager.getElements(), [e for e in before if e is not element])
        ui.delete()

    def test_a_deleted_element_is_never_built_again(self):
        window = oe.Window_(oe.iVec2(64, 48))
        ui = window.create(oe.UIManager_)
        frame = [0]
        built = []

        class Clock(oe.UIElement):
            def buildFrame(self):
                frame[0] += 1
                if frame[0] == 3:
                    element.delete()  # later in this walk: still built in this frame
                if frame[0] == 8:
                    window.close()

        class Built(oe.UIElement):
            def buildFrame(self):
                built.append(frame[0])

        ui.create(Clock)
        element = ui.create(Built)
        with self.assertRaises(ValueError):
            ui.create(lambda manager: element)
        window.run()
        self.assertEqual(built, [1, 2, 3])
        self.assertEqual(len(ui.getElements()), 1)
        ui.delete()


class FactoryMessageTest(FolderTestCase):
    def test_what_a_unit_manager_was_given_instead_of_an_asset(self):
        window = oe.Window_(oe.iVec2(64, 48))
        units = window.create(oe.UnitManager, window.create(oe.Heightmap, oe.iVec2(4, 4)))
        for given, shown in ((5, r"5 \(int\)"), ("asset", r"'asset' \(str\)"), (units, r"\(UnitManager\)")):
            with self.assertRaisesRegex(TypeError, "^UnitManager.create needs a UnitAsset after the class, got .*"
                                        + shown):
                units.create(oe.Unit, given)
        self.assertEqual(units.getElements(), [])


class MessageTest(unittest.TestCase):
    # Their types are filled in before the vector classes are registered, in the module's fixed
    # order: these show the engine's own vector type names.
    VECTOR_FUNCTIONS = {"length", "length2", "distance", "distance2", "dot", "orientedAngle"}
    BUILTIN = {"int", "float", "str", "bool", "None", "object", "function", "Callable", "List", "buffer",
               "Optional", "handle", "capsule", "Iterator", "Iterable", "slice", "bytes", "tuple", "list", "dict",
               "args", "kwargs"}

    def signatures(self):
        for name, value in vars(oe).items():
            if name in self.VECTOR_FUNCTIONS:
                continue
            members = [(name, value)]
            if inspect.isclass(value):
                members += [(name + "." + k, v) for k, v in vars(value).items()]
            for where, member in members:
                member = getattr(member, "__func__", member)  # static methods
                for part in (member, getattr(member, "fget", None), getattr(member, "fset", None)):
                    doc = getattr(part, "__doc__", None) if callable(part) else None
                    if isinstance(doc, str) and "(" in doc:
                        yield where, doc

    def test_signatures_name_the_python_classes(self):
        checked = 0
        for where, doc in self.signatures():
            for line in doc.splitlines():
                for annotation in re.findall(r"(?::|->) ([A-Za-z_][\w.:<>, ()]*?)(?=, \w+:|\)|$| =)", line):
                    checked += 1
                    base = annotation.split("[")[0]
                    if base in self.BUILTIN or base.startswith("Callable") or base.startswith("List"):
                        continue
                    with self.subTest(where=where, annotation=annotation):
                        self.assertRegex(annotation, r"^orvoengine\.\w+$")
                        self.assertTrue(hasattr(oe, annotation.split(".")[1]), annotation)
        self.assertGreater(checked, 200)
        self.assertIn("arg0: orvoengine.UIManager_", oe.UIElement.__init__.__doc__)
        self.assertIn("arg0: orvoengine.EventManager_", oe.EventListener_.__init__.__doc__)
        with self.assertRaisesRegex(TypeError, r"arg0: orvoengine\.UIManager_"):
            oe.InGameText(5)


if __name__ == "__main__":
    unittest.main()
