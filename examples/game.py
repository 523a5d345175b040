"""The example game: a lit, coloured and textured terrain.

Run it with tools/run_example.sh (which builds the engine and provides a
display when there is none). Escape or closing the window ends it; clicks are
counted in the log. `--steps N` stops it by itself after N simulation steps.
"""
import argparse
import math
import os
import shutil
import struct
import sys
import tempfile

import orvoengine as oe

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_textures  # noqa: E402  (our own generator, standard library only)

SDL_QUIT, SDL_KEYDOWN, SDLK_ESCAPE = 256, 768, 27
MAP_CELLS = (64, 64)


class GameInput(oe.EventListener_):
    """Closes the window on a quit request or Escape and counts clicks."""

    def __init__(self, manager):
        super().__init__(manager)
        self.clicks = 0

    def handleEvent_(self, window, event):
        event_type = struct.unpack_from("<I", event, 0)[0]
        if event_type == SDL_QUIT or (event_type == SDL_KEYDOWN
                                      and struct.unpack_from("<i", event, 20)[0] == SDLK_ESCAPE):
            if window is not None:
                window.close()
            return True
        if event_type == oe.EVENT_CLICK:
            self.clicks += 1
            x, y = struct.unpack_from("<ii", event, 20)
            print(f"click {self.clicks} at ({x}, {y})", flush=True)
            return True
        return False


def terrain_height(x, y):
    return 3.0 * math.sin(x * 0.15) * math.cos(y * 0.12) + 1.5 * math.sin((x + y) * 0.07)


def build_terrain(window, texture_folder):
    nx, ny = MAP_CELLS
    heights = [terrain_height(x, y) for x in range(nx + 1) for y in range(ny + 1)]  # x-major
    grass_png = os.path.join(texture_folder, "grass.png")
    rock_png = os.path.join(texture_folder, "rock.png")
    make_textures.write_png(grass_png, 64, 64, make_textures.grass(64))
    make_textures.write_png(rock_png, 64, 64, make_textures.rock(64))

    def cell_id(x, y):
        h = (terrain_height(x, y) + terrain_height(x + 1, y) + terrain_height(x, y + 1)
             + terrain_height(x + 1, y + 1)) / 4
        if h > 2.8:
            return 1  # rock on the peaks
        if 8 <= x < 24 and 36 <= y < 56:
            return 0  # a grass meadow
        return -1     # vertex colours

    ids = [cell_id(x, y) for x in range(nx) for y in range(ny)]
    terrain = window.create(oe.Heightmap, oe.iVec2(nx, ny), heights, ids)
    terrain.loadTexture(grass_png)
    terrain.loadTexture(rock_png)

    def colour(h):
        if h < -2.5:
            return oe.Color(190, 175, 120, 255)  # sand in the hollows
        if h < 1.5:
            return oe.Color(60, 120 + int(10 * h), 45, 255)
        return oe.Color(120, 100, 70, 255)

    terrain.setColors([colour(h) for h in heights])
    terrain.smoothColors = True
    # Rock cells cannot be walked on.
    terrain.setNavigation([i != 1 for i in ids])
    return terrain


def place_camera(window):
    nx, ny = MAP_CELLS
    camera = window.camera
    camera.targetPosition = oe.Vec3(-12, -12, 30)
    camera.targetDirection = oe.Vec3(nx / 2 + 12, ny / 2 + 12, -30)
    camera.targetUpVector = oe.Vec3(0, 0, 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--steps", type=int, default=int(os.environ.get("ORVO_EXAMPLE_STEPS", "-1")),
                        help="simulation steps to run before closing (-1: until the window is closed)")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="orvo_example_")
    context = oe.Context()
    try:
        window = oe.Window_(oe.iVec2(1024, 768))
        events = window.create(oe.EventManager_)
        game_input = events.create(GameInput)
        terrain = build_terrain(window, folder)
        place_camera(window)
        window.run(args.steps)
        print(f"simulated {window.simulationTime} ms, {game_input.clicks} clicks", flush=True)
        # The components hold their Python objects until they are deleted.
        for listener in events.getElements():
            listener.delete()
        for component in window.getElements():
            component.delete()
        del window, events, game_input, terrain
    finally:
        del context
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
