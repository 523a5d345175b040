"""The example game: a small strategy scene written with the engine's Python API alone.

A squad of scouts, in the player's blue, stands in the middle of a textured, lit
terrain while villagers in brown wander around it, resting a random time wherever
they arrive. The player moves the heightmap camera, selects units with the mouse
and sends them across the map, switches to an edit mode to raise, lower and
paint the ground, and watches a help panel, a plot of the moving units and the
frame-rate figures.

Run it with tools/run_example.sh (which builds the engine and provides a
display when there is none); `--steps N` ends it by itself after N simulation
steps. The keys are listed in KEYS and BUTTONS below and in the game's help panel.

Each subsystem shows up once, in the function or class named after its job:
- build_terrain: the heightmap (heights, vertex colours, textures, navigation);
- Game.make_camera and Game.steer_camera: the heightmap camera;
- Walker: units with an animated sprite asset, rest timers and gauges;
- PlayerInput: the event manager's listener (keys, clicks, drags, wheel);
- Game.select_*, Game.order_move: the unit selector;
- Game.edit_ground: the heightmap selector;
- HelpPanel and Game.make_ui: markdown, image buttons, plot, frame rate.

Events are read with examples/events.py, a helper that names the fields of the
SDL events a listener receives and the key codes; copy it next to your own game.

The game is also a module: tests/python/test_game_input.py builds a Game, plays
it through real mouse and keyboard input and reads its objects.
"""
import argparse
import contextlib
import math
import os
import random
import shutil
import signal
import sys
import tempfile

import orvoengine as oe

import events  # examples/events.py, next to this file: the events' fields by name, the key codes

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_palettes  # noqa: E402  (our own generators, standard library only)
import make_textures  # noqa: E402
import make_unit_sprites  # noqa: E402
import slp_writer  # noqa: E402

# Held down, these keys go on raising or lowering (the others act once per press).
REPEATING_KEYS = {events.K_r, events.K_f}

# The help panel, top to bottom: the keys of both modes, then each button
# with what it does and the keys of its mode under it. Everything a script
# draws goes into the UI library's default window, one item under the other,
# at a size the script cannot set; this text is short enough to show whole in
# it at the game's window size.
KEYS = """Mode: **%s**. Keys in both modes:
* Arrow keys, mouse at the window's edges: pan
* Wheel: zoom; Q / E: rotate
* C: centre the camera on the selection
* L: lock the camera on a selected unit (again: free)
* H: hide this panel; Escape: quit
"""
BUTTONS = [  # (picture, label and keys under the button)
    ("command", """**Command mode**: this button or Tab
* Click / drag: select units (with Shift: add them)
* Right click: send the selection there
"""),
    ("edit", """**Edit mode**: this button or Tab
* R / F: raise / lower the ground under the frame
* P: paint it; [ / ]: smaller / larger frame
"""),
    ("boxes", """**Hit boxes** of the selection: this button or B
"""),
]
BUTTON_SIZE = oe.Vec2(32, 32)

MAP_CELLS = (64, 64)
VILLAGERS = 30
VILLAGER_TUNIC = "earth"  # a colour family of the standard palette: the villagers are no player's
SQUAD = [(1.0, 0.0), (3.0, 0.0), (5.0, 0.0), (2.0, 1.6), (4.0, 1.6)]  # from the map's centre, rightwards
WALK, IDLE = 0, 1  # the animations of the unit asset: the index of each one's file in its paths
RAISE_STEP = 0.5   # height change of one R or F press
PAINT = oe.Color(200, 180, 120, 255)
FRAME_COLOUR = oe.Color(255, 255, 255, 90)
HIDDEN = oe.Color(0, 0, 0, 0)
EDGE_MARGIN = 6    # pixels from the window's edge where the mouse pans


@contextlib.contextmanager
def temporary_folder():
    """A fresh folder for the generated images, made the current folder while the game runs."""
    folder = tempfile.mkdtemp(prefix="orvo_example_")
    previous = os.getcwd()
    os.chdir(folder)
    try:
        yield folder
    finally:
        os.chdir(previous)
        shutil.rmtree(folder, ignore_errors=True)


# ---------------------------------------------------------------------------
# Generated pictures

def write_sprite_png(path, direction, scale):
    """A still frame of the unit's idle animation as a PNG, through the standard palette."""
    palette = make_palettes.all_palettes()[0][1]
    grid = make_unit_sprites.render_frame(direction, 0.0, False)

    def rgba(cell):
        if cell is None:
            return (0, 0, 0, 0)
        if cell == slp_writer.SHADOW:
            return (0, 0, 0, 90)
        if slp_writer.is_player(cell):  # the player's colour: blue here
            return palette[make_palettes.standard_index("blue", min(15, 3 + cell[1]))] + (255,)
        return palette[cell] + (255,)

    rows = [[rgba(cell) for cell in row for _ in range(scale)] for row in grid for _ in range(scale)]
    make_textures.write_png(path, len(rows[0]), len(rows), rows)


def write_hill_png(path, size=32):
    """Button picture of the edit mode: a green hill under a blue sky."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            ridge = size * (0.35 + 0.3 * math.cos((x - size / 2) / size * 3.0))
            row.append((70, 150 - y, 60, 255) if size - y < ridge else (120, 170, 230, 255))
        rows.append(row)
    make_textures.write_png(path, size, size, rows)


def write_box_png(path, size=32):
    """Button picture of the hit boxes: a blue frame on grey."""
    def on_frame(x, y):
        inside = 6 <= x <= size - 7 and 4 <= y <= size - 5
        return inside and (x in (6, 7, size - 8, size - 7) or y in (4, 5, size - 6, size - 5))

    rows = [[(0, 0, 255, 255) if on_frame(x, y) else (90, 90, 90, 255) for x in range(size)]
            for y in range(size)]
    make_textures.write_png(path, size, size, rows)


# ---------------------------------------------------------------------------
# Terrain

def terrain_height(x, y):
    return 3.0 * math.sin(x * 0.15) * math.cos(y * 0.12) + 1.5 * math.sin((x + y) * 0.07)


def build_terrain(window, folder):
    nx, ny = MAP_CELLS
    # One height per vertex, (nx + 1) * (ny + 1) of them, x-major: vertex (x, y) is entry x * (ny + 1) + y.
    heights = [terrain_height(x, y) for x in range(nx + 1) for y in range(ny + 1)]
    grass_png = os.path.join(folder, "grass.png")
    rock_png = os.path.join(folder, "rock.png")
    make_textures.write_png(grass_png, 64, 64, make_textures.grass(64))
    make_textures.write_png(rock_png, 64, 64, make_textures.rock(64))

    def cell_id(x, y):
        h = (terrain_height(x, y) + terrain_height(x + 1, y) + terrain_height(x, y + 1)
             + terrain_height(x + 1, y + 1)) / 4
        # A cell's texture id is the number loadTexture gave its texture (below), -1 for none.
        if h > 2.8:
            return 1  # rock on the peaks
        if 8 <= x < 24 and 36 <= y < 56:
            return 0  # a grass meadow
        return -1     # vertex colours

    ids = [cell_id(x, y) for x in range(nx) for y in range(ny)]
    terrain = window.create(oe.Heightmap, oe.iVec2(nx, ny), heights, ids)
    terrain.loadTexture(grass_png)  # texture id 0
    terrain.loadTexture(rock_png)   # texture id 1

    def colour(h):
        if h < -2.5:
            return oe.Color(190, 175, 120, 255)  # sand in the hollows
        if h < 1.5:
            return oe.Color(60, 120 + int(10 * h), 45, 255)
        return oe.Color(120, 100, 70, 255)

    terrain.setColors([colour(h) for h in heights])
    # Rock cells cannot be walked on.
    terrain.setNavigation([i != 1 for i in ids])
    return terrain


def random_navigable_point(terrain, rng):
    nx, ny = MAP_CELLS
    while True:
        p = oe.Vec2(rng.uniform(1, nx - 1), rng.uniform(1, ny - 1))
        if terrain.getIsNavigable(p):
            return p


# ---------------------------------------------------------------------------
# Units

class Walker(oe.Unit):
    """A unit that walks where it is sent. Villagers then rest a random time
    (a one-shot simulation timer) and walk on; scouts, and any unit the
    player has given an order, stay where they arrive."""

    # units.create(Walker, asset, position, game, ...) calls Walker(units, asset, position, game, ...)
    # and lists the new unit; a subclass passes the first three on to the engine's Unit.
    def __init__(self, manager, asset, position, game, name, wanders):
        super().__init__(manager, asset, position)
        self.game = game
        self.wanders = wanders
        self.rest_timer = None
        self.canBeSelected = True
        self.targetAcceptanceRadius = 0.6
        # What the unit selector shows above a selected unit: a gauge and a name.
        self.displayableText = name
        self.shouldDisplayGauge = True
        health = game.rng.randint(35, 100) if wanders else game.rng.randint(70, 100)
        self.displayablePercentageValue = health
        self.displayableValueColor = (oe.Vec4(0.15, 1.0, 0.15, 1.0) if health > 60
                                      else oe.Vec4(1.0, 0.85, 0.1, 1.0))
        self.onStoppedMoving.bind(self.arrived)  # called with no arguments whenever the unit stops
        if wanders:
            self.walk_on()
        else:
            self.startAnimation(IDLE)

    def walk_on(self):
        self.rest_timer = None
        self.speed = self.game.rng.uniform(1.5, 3.0)  # world units (terrain cells) per second
        self.setTarget(random_navigable_point(self.game.terrain, self.game.rng))
        # The second argument scales the animation's speed: faster walkers step faster.
        self.startAnimation(WALK, self.speed / 2.0)

    def obey(self):
        """Called after the selector has given the unit its new target."""
        self.wanders = False
        if self.rest_timer is not None:
            self.rest_timer.cancel()
            self.rest_timer = None
        self.speed = 3.5
        self.startAnimation(WALK, self.speed / 2.0)

    def arrived(self):
        # Reached the target, or stopped by ground that cannot be walked on.
        self.startAnimation(IDLE)
        if self.wanders:
            # A simulation timer: the rest lasts that many seconds of simulated time, once (False).
            self.rest_timer = self.game.timers.addTimer(self.walk_on, self.game.rng.uniform(0.5, 2.5), False)


# ---------------------------------------------------------------------------
# Input

class PlayerInput(oe.EventListener_):
    """Turns the player's input into game actions.

    The event manager offers every event to its listeners, newest first, until
    one returns True (handled). Mouse presses and motions are left unhandled
    (False): the event manager then goes on to make its own click and drag
    events (events.CLICK, events.DRAG_...) from the left button's, which come
    to this listener right after."""

    # self.events.create(PlayerInput, game) calls PlayerInput(events, game).
    def __init__(self, manager, game):
        super().__init__(manager)
        self.game = game
        self.keys_down = set()     # key codes held now: the camera pans while an arrow is held
        self.mouse = None          # last mouse position in the window, None outside
        self.drag_start = None

    def handleEvent_(self, window, event):
        e = events.decode(event)
        game = self.game
        if e.kind == events.QUIT:  # the window's close button: closing is the game's job
            game.quit("window closed")
            return True
        if e.kind == events.KEY_DOWN:
            self.keys_down.add(e.key)
            # A key held down sends KEY_DOWN again and again (e.repeat True after the first).
            if not e.repeat or e.key in REPEATING_KEYS:
                game.key_pressed(e.key)
            return True
        if e.kind == events.KEY_UP:
            self.keys_down.discard(e.key)
            return True
        if e.kind == events.MOUSE_MOTION:
            self.mouse = (e.x, e.y)
            return False
        if e.kind == events.WINDOW and e.window_event == events.WINDOW_LEAVE:
            self.mouse = None
            return False
        if e.kind == events.MOUSE_WHEEL:
            game.zoom(e.wheel_y)   # notches, above 0 away from the player
            return True
        if e.kind == events.MOUSE_DOWN and e.button == events.BUTTON_RIGHT:
            game.order_move(e.x, e.y)
            return True
        if e.kind == events.CLICK:
            game.select_at(e.x, e.y, add=self.shift())
            return True
        if e.kind == events.DRAG_BEGIN:
            self.drag_start = (e.x - e.dx, e.y - e.dy)  # where the button was pressed
            game.show_selection_rectangle(self.drag_start, (e.x, e.y))
            return True
        if e.kind == events.DRAG_MOTION and self.drag_start is not None:
            game.show_selection_rectangle(self.drag_start, (e.x, e.y))
            return True
        if e.kind == events.DRAG_END and self.drag_start is not None:
            game.select_rectangle(self.drag_start, (e.x, e.y), add=self.shift())
            self.drag_start = None
            return True
        return False

    def shift(self):
        # Mouse events carry no modifiers: the Shift keys held are known from the key events.
        return bool(self.keys_down & {events.K_LSHIFT, events.K_RSHIFT})


# ---------------------------------------------------------------------------
# User interface

class HelpPanel(oe.UIElement):
    """The keys (markdown) and the buttons, each with its label under it. The
    engine binds no window calls, so all of it goes into the UI library's
    default window."""

    def __init__(self, ui_manager, game):
        super().__init__(ui_manager)
        self.game = game
        self.ui = ui_manager

    # Called by the UI manager once every frame: the interface is drawn anew each frame.
    def buildFrame(self):
        game = self.game
        self.ui.markdown(KEYS % game.mode)
        for name, label in BUTTONS:
            if name == "boxes":
                if oe.image_button(game.pictures[name], BUTTON_SIZE):  # True in the frame it is clicked
                    game.toggle_hitboxes()
            else:
                # The active mode's picture is lit, the other one dimmed.
                lit = game.mode == name
                tint = oe.Color(255, 255, 255, 255) if lit else oe.Color(140, 140, 140, 255)
                if oe.image_button_fixed_ratio(game.pictures[name], BUTTON_SIZE, tint_col=tint):
                    game.set_mode(name)
            self.ui.markdown(label)


# ---------------------------------------------------------------------------
# The game

class Game:
    """Builds the scene in `window_rect` (x, y, width, height; None lets SDL place a
    1024 x 768 window) with pictures written into `folder`. A Context must exist."""

    def __init__(self, folder, window_rect=None, seed=7):
        self.rng = random.Random(seed)
        self.mode = "command"
        self.quit_reason = None
        self.orders = []       # ground points the selection was sent to
        self.edits = []        # (kind, pointed cell, frame size) of every ground edit
        if window_rect is None:
            self.window = oe.Window_(oe.iVec2(1024, 768))
        else:
            self.window = oe.Window_(oe.iVec4(*window_rect))
        window = self.window
        # Components are updated and drawn in the order they are created; window.create(cls, ...)
        # calls cls(window, ...) and lists the new component.
        self.events = window.create(oe.EventManager_)
        self.input = self.events.create(PlayerInput, self)
        self.timers = window.create(oe.TimerManager)
        self.terrain = build_terrain(window, folder)
        self.ground_selector = window.create(oe.HeightmapSelector, self.terrain, oe.iVec2(3, 3))
        self.ground_selector.autoUpdatePointedPos = False
        self.ground_selector.color = HIDDEN
        self.units = window.create(oe.UnitManager, self.terrain)
        self.units.baseUnitSizeFactor = 0.03  # world units per sprite pixel
        self.selector = window.create(oe.UnitSelector, self.units)
        self.selector.gaugeSize = oe.iVec2(30, 5)
        self.squad, self.villagers = self.add_units(folder)
        self.camera = self.make_camera()
        self.pictures = self.make_pictures(folder)
        self.ui, self.help, self.plot = self.make_ui()
        # A real-time timer every frame steers the camera; another feeds the plot.
        self.timers.addAbsoluteTimer(self.steer_camera, 0.0, True)
        self.timers.addAbsoluteTimer(self.sample_moving_units, 0.5, True)

    # -- building ----------------------------------------------------------

    def add_units(self, folder):
        # The scouts wear the player's colour, the villagers a tunic of ordinary palette colours.
        # An AnimatedUnitAsset takes its animation files (WALK, IDLE), their durations in seconds
        # ([]: 1/25 s per frame) and the pause in seconds between two plays of each.
        scout = oe.AnimatedUnitAsset(make_unit_sprites.write_sprites(folder, name="scout"), [], [0.0, 0.0])
        villager = oe.AnimatedUnitAsset(make_unit_sprites.write_sprites(folder, VILLAGER_TUNIC, "villager"),
                                        [], [0.0, 0.0])
        cx, cy = MAP_CELLS[0] / 2, MAP_CELLS[1] / 2
        squad = []
        for i, (dx, dy) in enumerate(SQUAD):
            p = oe.Vec2(cx + dx, cy + dy)
            squad.append(self.units.create(Walker, scout, p, self, "Scout %d" % (i + 1), False))
        villagers = [self.units.create(Walker, villager, random_navigable_point(self.terrain, self.rng), self,
                                       "Villager %d" % (i + 1), True) for i in range(VILLAGERS)]
        return squad, villagers

    def make_camera(self):
        camera = oe.HeightmapCamera(self.terrain)  # aims at the map's centre
        camera.followTerrainHeight = True
        camera.radius = 26.0
        camera.phi = 42.0                          # degrees from straight above
        self.window.camera = camera                 # the window draws with it from now on
        return camera

    def make_pictures(self, folder):
        paths = {name: os.path.join(folder, name + ".png") for name in ("command", "edit", "boxes")}
        write_sprite_png(paths["command"], 2, 1)  # a unit
        write_hill_png(paths["edit"])
        write_box_png(paths["boxes"])
        return {name: oe.Texture(path) for name, path in paths.items()}

    def make_ui(self):
        ui = self.window.create(oe.UIManager_)
        fonts = "/usr/share/fonts/truetype/dejavu/"
        if os.path.exists(fonts + "DejaVuSans.ttf"):
            ui.setDefaultFont(fonts + "DejaVuSans.ttf", 14, fonts + "DejaVuSans-Oblique.ttf",
                              fonts + "DejaVuSans-Bold.ttf")
            ui.setH1Font(fonts + "DejaVuSans-Bold.ttf", 20)
            ui.setH2Font(fonts + "DejaVuSans-Bold.ttf", 16, False)
        help_panel = ui.create(HelpPanel, self)
        plot = ui.create(oe.Plot, "Moving units")
        height = self.window.windowSize.y
        plot.position = oe.Vec2(10, height - 10)  # bottom-left corner
        plot.pivot = oe.Vec2(0, 1)
        plot.size = oe.Vec2(320, 170)
        plot.xAxisTitle = "simulation time"
        plot.annotateLastValue = True
        ui.create(oe.DebugFPS)  # the frame-rate figures, at the window's right edge
        return ui, help_panel, plot

    # -- actions -------------------------------------------------------------

    def run(self, steps=-1):
        self.window.run(steps)

    def quit(self, reason):
        self.quit_reason = reason
        self.window.close()

    def key_pressed(self, code):
        actions = {
            events.K_ESCAPE: lambda: self.quit("escape"),
            events.K_TAB: lambda: self.set_mode("edit" if self.mode == "command" else "command"),
            events.K_h: lambda: setattr(self.help, "enabled", not self.help.enabled),
            events.K_b: self.toggle_hitboxes,
            events.K_c: lambda: self.selector.goBackToSelection(self.camera),
            events.K_l: self.toggle_lock,
        }
        if self.mode == "edit":
            actions.update({
                events.K_r: lambda: self.edit_ground("raise"),
                events.K_f: lambda: self.edit_ground("lower"),
                events.K_p: lambda: self.edit_ground("paint"),
                events.key("["): lambda: self.resize_frame(-1),
                events.key("]"): lambda: self.resize_frame(+1),
            })
        action = actions.get(code)
        if action is not None:
            action()

    def set_mode(self, mode):
        self.mode = mode
        editing = mode == "edit"
        # The ground selector follows the mouse only in edit mode.
        self.ground_selector.autoUpdatePointedPos = editing
        self.ground_selector.color = FRAME_COLOUR if editing else HIDDEN
        self.selector.displaySelectionRectangle = False
        self.input.drag_start = None

    def toggle_hitboxes(self):
        self.selector.displayUnitSelectionHitboxes = not self.selector.displayUnitSelectionHitboxes

    def toggle_lock(self):
        if self.camera.lockedOnUnit is not None:
            self.camera.lockedOnUnit = None
        elif not self.selector.isSelectionEmpty():
            self.camera.lockedOnUnit = self.selector.selection[0]

    def zoom(self, notches):
        self.camera.radius = min(60.0, max(8.0, self.camera.radius * 0.9 ** notches))

    def steer_camera(self):
        """Pans and rotates by the keys held and the mouse at the window's edges,
        in proportion to the real time of the last frame."""
        seconds = min(self.window.frameTime, 100) / 1000.0
        held = self.input.keys_down
        dx = (events.K_RIGHT in held) - (events.K_LEFT in held)
        dy = (events.K_DOWN in held) - (events.K_UP in held)
        mouse = self.input.mouse
        if mouse is not None:
            width, height = self.window.windowSize.x, self.window.windowSize.y
            dx += (mouse[0] >= width - EDGE_MARGIN) - (mouse[0] < EDGE_MARGIN)
            dy += (mouse[1] >= height - EDGE_MARGIN) - (mouse[1] < EDGE_MARGIN)
        if dx or dy:
            step = self.camera.radius * 0.9 * seconds
            self.camera.translateInCameraCoordinates(dx * step, dy * step)
        turn = (events.K_e in held) - (events.K_q in held)
        if turn:
            self.camera.theta = self.camera.theta + 90.0 * seconds * turn

    # -- the unit selector ---------------------------------------------------

    def select_at(self, x, y, add):
        if self.mode != "command":
            return
        # The unit under the pixel, or the nearest one within 8 pixels (at 96 DPI), or None.
        unit = self.selector.getSelectableUnit(oe.iVec2(x, y), 8.0 * self.window.dpiZoom)
        if not add:
            self.selector.clearSelection()
        if unit is not None:
            self.selector.addToSelection(unit)

    def show_selection_rectangle(self, start, end):
        if self.mode != "command":
            return
        self.selector.selectionRectangle = oe.iVec4(start[0], start[1], end[0] - start[0], end[1] - start[1])
        self.selector.displaySelectionRectangle = True

    def select_rectangle(self, start, end, add):
        self.selector.displaySelectionRectangle = False
        if self.mode != "command":
            return
        self.selector.select(oe.iVec4(start[0], start[1], end[0] - start[0], end[1] - start[1]), add)

    def order_move(self, x, y):
        if self.mode != "command" or self.selector.isSelectionEmpty():
            return
        point = self.camera.screenToWorldPos(oe.iVec2(x, y))  # the ground point seen at that pixel
        if self.terrain.isOutsideBounds(point):
            return
        self.selector.moveSelection(point)
        for unit in self.selector.selection:
            unit.obey()
        self.orders.append(point)

    # -- the heightmap selector ----------------------------------------------

    def edit_ground(self, kind):
        selector = self.ground_selector
        if kind == "paint":
            selector.setPointedColor(PAINT)
            # Textured cells show their texture: make the painted ones coloured.
            size, pointed = selector.size, selector.pointedPos
            left, bottom = int(pointed.x) - size.x // 2, int(pointed.y) - size.y // 2
            for x in range(max(0, left), min(MAP_CELLS[0], left + size.x)):
                for y in range(max(0, bottom), min(MAP_CELLS[1], bottom + size.y)):
                    self.terrain.setTextureID(oe.iVec2(x, y), -1)
        else:
            step = RAISE_STEP if kind == "raise" else -RAISE_STEP
            selector.setHeights([h + step for h in selector.getHeights()])
            # Units standing there take the new ground height.
            for unit in self.units.getElements():
                unit.position = unit.position
        p, s = selector.pointedPos, selector.size
        self.edits.append((kind, (p.x, p.y), (s.x, s.y)))

    def resize_frame(self, change):
        size = max(1, min(9, self.ground_selector.size.x + change))
        self.ground_selector.size = oe.iVec2(size, size)
        self.ground_selector.color = FRAME_COLOUR  # a new size resets the colour

    # -- timers ----------------------------------------------------------------

    def sample_moving_units(self):
        moving = sum(1 for unit in self.units.getElements() if unit.speed > 0.0)
        self.plot.addPoints("moving units", self.window.simulationTime / 1000.0, moving)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--steps", type=int, default=int(os.environ.get("ORVO_EXAMPLE_STEPS", "-1")),
                        help="simulation steps to run before closing (-1: until Escape or the window is closed)")
    args = parser.parse_args()

    # A game stopped by SIGTERM, or by Ctrl-C (SIGINT) while it runs, ends as a
    # closed game does and says so in its exit status. Set before the Context:
    # SDL would otherwise take the signal for a plain quit event.
    game = None
    stopped_by = []

    def terminate(signum, _frame):
        stopped_by.append(signum)
        if game is None:
            raise SystemExit(128 + signum)
        game.quit("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, terminate)
    context = oe.Context()  # SDL and the engine run while it lives: made before any window
    with temporary_folder() as folder:
        game = Game(folder)
        try:
            game.run(args.steps)
        except KeyboardInterrupt:  # the run has ended and cleaned up: the game closes as usual
            stopped_by.append(signal.SIGINT)
            game.quit_reason = "stopped by signal %d" % signal.SIGINT
        print("simulated %d ms; %d orders, %d ground edits; %s"
              % (game.window.simulationTime, len(game.orders), len(game.edits),
                 game.quit_reason or "step limit reached"), flush=True)
        game = None  # played: a signal from now on ends the script at once (see terminate)
    sys.exit(128 + stopped_by[0] if stopped_by else 0)


if __name__ == "__main__":
    main()
