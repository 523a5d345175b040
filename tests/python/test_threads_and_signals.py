"""The engine runs on one thread, the one that made the Context: what other threads may and may not call,
what they get while a window runs, and how signals reach a running game (Ctrl-C, kill)."""
import os
import signal
import tempfile
import threading
import unittest

import orvoengine as oe
from testkit.cases import ContextTestCase
from testkit.children import Child, run_child
from testkit.images import write_png

# A game that runs no script code per frame once it has said "ready" (from a one-shot timer after a few
# steps); its step limit is only a hang guard (48 s at the least).
QUIET_GAME = """
    import signal, sys, orvoengine as oe
    context = oe.Context()
    window = oe.Window_(oe.iVec2(200, 150))
    {scene}
    timers = window.create(oe.TimerManager)
    timers.addTimer(lambda: print("ready", flush=True), 0.1, False)
    {handler}
    try:
        window.run(3000)
        print("run returned", flush=True)
    except KeyboardInterrupt:
        print("KeyboardInterrupt", flush=True)
    print("simulated", window.simulationTime, flush=True)
    try:
        window.windowSize
    except RuntimeError as error:
        print("closed" if "closed" in str(error) else str(error), flush=True)
"""

SCENES = {
    "terrain and units": """
    terrain = window.create(oe.Heightmap, oe.iVec2(16, 16))
    units = window.create(oe.UnitManager, terrain)
    walker = units.create(oe.Unit, oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(10, 20)), oe.Vec2(4, 4))
    walker.speed = 0.5
    walker.setTarget(oe.Vec2(12, 12))""",
    "a listener waiting for events": """
    events = window.create(oe.EventManager_)
    class Input(oe.EventListener_):
        def handleEvent_(self, window, event):
            return False
    events.create(Input)""",
}

# The script's own SIGTERM handler ends the game as a closed game.
CLOSING_HANDLER = """
    def terminate(signum, frame):
        print("handler", signum, flush=True)
        window.close()
    signal.signal(signal.SIGTERM, terminate)"""


def quiet_game(scene, handler=""):
    return QUIET_GAME.format(scene=scene.strip(), handler=handler.strip())


class SignalTest(unittest.TestCase):
    def play_until(self, script, signum):
        child = Child(script)
        try:
            child.wait_for_line("ready")
            child.send_signal(signum)
            code = child.finish()
        finally:
            child.kill()
        return child, code

    def assertEndedEarly(self, child):
        simulated = [int(line.split()[1]) for line in child.lines if line.startswith("simulated ")]
        self.assertEqual(len(simulated), 1, child.describe())
        self.assertLess(simulated[0], 3000 * 16, "the run went on to its step limit: " + child.describe())

    def test_ctrl_c_ends_the_run_with_keyboard_interrupt(self):
        for name, scene in SCENES.items():
            with self.subTest(name):
                child, code = self.play_until(quiet_game(scene), signal.SIGINT)
                self.assertEqual(code, 0, child.describe())
                self.assertIn("KeyboardInterrupt", child.lines, child.describe())
                self.assertEndedEarly(child)
                # The run cleaned up as after any error: the window is closed.
                self.assertEqual(child.lines[-1], "closed", child.describe())

    def test_sigterm_ends_the_process_as_for_any_python_program(self):
        child, code = self.play_until(quiet_game(SCENES["terrain and units"]), signal.SIGTERM)
        self.assertEqual(code, -signal.SIGTERM, child.describe())
        self.assertNotIn("run returned", child.lines, child.describe())

    def test_a_script_handler_of_sigterm_runs_within_a_frame(self):
        child, code = self.play_until(quiet_game(SCENES["terrain and units"], CLOSING_HANDLER), signal.SIGTERM)
        self.assertEqual(code, 0, child.describe())
        self.assertIn("handler %d" % signal.SIGTERM, child.lines, child.describe())
        self.assertIn("run returned", child.lines, child.describe())
        self.assertEndedEarly(child)


class OtherThreadTest(unittest.TestCase):
    def test_window_and_gl_calls_from_another_thread_are_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "tile.png")
            write_png(path, 4, 4, (200, 100, 50, 255))
            child = run_child(f"""
                import threading, orvoengine as oe
                context = oe.Context()
                window = oe.Window_(oe.iVec2(200, 150))
                camera = window.camera
                asset = oe.UnitAsset(oe.Color(255, 0, 0), oe.iVec2(10, 20))
                calls = {{
                    "Context": oe.Context,
                    "Window_": lambda: oe.Window_(oe.iVec2(100, 80)),
                    "run": lambda: window.run(1),
                    "windowSize": lambda: window.windowSize,
                    "windowSize =": lambda: setattr(window, "windowSize", oe.iVec2(120, 90)),
                    "camera =": lambda: setattr(window, "camera", oe.Camera()),
                    "getSDLWindow": window.getSDLWindow,
                    "Texture()": oe.Texture,
                    "Texture(path)": lambda: oe.Texture({path!r}),
                    "UnitAsset.load": asset.load,
                    "Heightmap": lambda: window.create(oe.Heightmap, oe.iVec2(8, 8)),
                    "UIManager_": lambda: window.create(oe.UIManager_),
                    "viewport size": lambda: setattr(camera, "getViewportSize", oe.iVec2(50, 40)),
                    "screenToWorldPos": lambda: camera.screenToWorldPos(oe.iVec2(10, 10)),
                }}
                for name, call in calls.items():
                    outcome = []
                    def attempt():
                        try:
                            call()
                            outcome.append("no error")
                        except RuntimeError as error:
                            outcome.append(str(error))
                    thread = threading.Thread(target=attempt)
                    thread.start()
                    thread.join()
                    print(name, "|", outcome[0], flush=True)
                # Nothing was made or broken: the window runs, and its asset loads here.
                asset.load()
                window.run(2)
                print("ran", window.simulationTime, len(window.getElements()))
            """)
        self.assertEqual(child.process.returncode, 0, child.describe())
        answers = dict(line.split(" | ", 1) for line in child.lines if " | " in line)
        self.assertEqual(len(answers), 14, child.describe())
        for name, answer in answers.items():
            with self.subTest(name):
                self.assertRegex(answer, "must be (called|made) on the engine's thread, the one that made the "
                                         "Context", child.describe())
        self.assertEqual(child.lines[-1], "ran 32 0", child.describe())


class ThreadDuringRunTest(ContextTestCase):
    def test_calls_without_gl_work_from_a_thread_and_threads_get_the_interpreter_during_a_run(self):
        window = oe.Window_(oe.iVec2(200, 150))
        terrain = window.create(oe.Heightmap, oe.iVec2(16, 16))
        units = window.create(oe.UnitManager, terrain)
        walker = units.create(oe.Unit, oe.UnitAsset(oe.Color(200, 40, 40), oe.iVec2(10, 20)), oe.Vec2(4, 4))
        walker.speed = 1.0
        ticks = []
        failures = []
        run_over = threading.Event()

        # The thread needs the interpreter until it has seen the simulation at three different times,
        # then steers the unit and closes the window: the run only ends early if the thread got the
        # interpreter during it, frame after frame. The step limit is a hang guard (9.6 s at the least;
        # the thread needs a few frames), and the thread stops ticking once the run is over.
        def background():
            try:
                while len(set(ticks)) < 3 and not run_over.is_set():
                    ticks.append(window.simulationTime)
                    threading.Event().wait(0.001)
                walker.setTarget(oe.Vec2(10, 10))
                window.paused = False
                window.close()
            except Exception as error:  # reported below
                failures.append(error)

        window.create(oe.TimerManager).addTimer(lambda: thread.start(), 0.0, False)
        thread = threading.Thread(target=background)
        try:
            window.run(600)
        finally:
            run_over.set()
            if thread.ident is not None:
                thread.join()
        self.assertEqual(failures, [])
        self.assertLess(window.simulationTime, 600 * 16, "the thread never got the interpreter during the run")
        # The thread saw the simulation move on while it ticked.
        self.assertGreaterEqual(len(set(ticks)), 3, ticks)


if __name__ == "__main__":
    unittest.main()
