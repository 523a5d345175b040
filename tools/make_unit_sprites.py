#!/usr/bin/env python3
"""Generates the example game's unit sprites as SLP files.

A little figure (legs, belt, tunic, arms, head with hair) is modelled as
capsules in 3D, posed for every frame of a walk cycle and an idle cycle,
turned to the five stored directions and drawn with a depth buffer, simple
lighting, a dark outline and a shadow on the ground.

Stored direction d shows the figure turned by d * 45 degrees clockwise (seen
from above) from facing the camera: 0 faces the camera, 2 faces screen
left, 4 faces away; the engine mirrors 1, 2 and 3 for the other three.
Frames are stored direction by direction (direction d, frame f is frame
d * frames + f). The tunic is drawn in the player's colour (player-colour
pixels of bytes 2 to 9, dark to light) unless a colour family of the
standard palette is named for it (--tunic), whose shades are then drawn as
ordinary palette pixels.

Writes OUTPUT_FOLDER/NAME_walk.slp (5 directions x 8 frames) and
OUTPUT_FOLDER/NAME_idle.slp (5 directions x 4 frames), NAME being "walker"
unless --name gives another, and prints their paths.
"""
import argparse
import functools
import math
import os
import sys

import slp_writer
from make_palettes import STANDARD_FAMILIES, standard_index

FRAME_W = 40
FRAME_H = 60
GROUND_X = 20       # the anchor: where the feet stand, in frame pixels
GROUND_Y = 53
ELEVATION = math.radians(30)  # the camera looks down by this angle
LIGHT = (-0.45, -0.55, -0.70)  # towards the light, in view space (x right, y down, z to the camera = -)

WALK_FRAMES = 8
IDLE_FRAMES = 4
DIRECTIONS = 5


def _normalise(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


_LIGHT = _normalise(LIGHT)


def _pose(phase, walking):
    """Capsules (start, end, radius, material) of the figure in its own
    frame: x to its right, y forward, z up (pixels)."""
    swing = math.sin(phase) * (0.55 if walking else 0.0)
    bob = (abs(math.cos(phase)) * 1.2 if walking else 0.5 * math.sin(phase))
    hip_z = 19 + bob
    capsules = []
    for side, s in ((1, swing), (-1, -swing)):
        hip = (3.0 * side, 0.0, hip_z)
        knee = (3.0 * side, 8.5 * math.sin(s) + (1.5 if walking and s > 0 else 0.0), hip_z - 9.0 * math.cos(s))
        lift = max(0.0, -math.sin(s)) * 2.5 if walking else 0.0
        foot = (3.0 * side, knee[1] + 3.0 * math.sin(s * 0.6), max(1.5, knee[2] - 9.0 + lift))
        capsules.append((hip, knee, 2.6, "legs"))
        capsules.append((knee, foot, 2.3, "legs"))
        capsules.append((foot, (foot[0], foot[1] + 2.5, foot[2] - 0.3), 1.8, "boots"))
    chest_z = hip_z + 12
    capsules.append(((0.0, 0.0, hip_z + 1.0), (0.0, 0.3, chest_z), 5.5, "tunic"))
    capsules.append(((-3.5, 0.0, hip_z + 0.5), (3.5, 0.0, hip_z + 0.5), 4.8, "belt"))
    for side, s in ((1, -swing), (-1, swing)):
        shoulder = (6.5 * side, 0.2, chest_z - 0.5)
        elbow = (7.2 * side, 5.5 * math.sin(s), chest_z - 6.5 * math.cos(s))
        hand = (7.0 * side, elbow[1] + 4.5 * math.sin(s + 0.4), elbow[2] - 5.0)
        capsules.append((shoulder, elbow, 2.2, "tunic"))
        capsules.append((elbow, hand, 1.9, "skin"))
    capsules.append(((0.0, 0.3, chest_z + 1.0), (0.0, 0.3, chest_z + 2.5), 2.0, "skin"))
    head = (0.0, 0.5, chest_z + 6.5)
    capsules.append((head, head, 4.6, "head"))
    return capsules, head


def _to_view(p, heading):
    """Figure coordinates to view coordinates (x right, y down, depth)."""
    angle = math.radians(heading)
    fx, fy = -math.sin(angle), -math.cos(angle)   # forward on the ground
    rx, ry = fy, -fx                              # the figure's right
    wx = p[0] * rx + p[1] * fx
    wy = p[0] * ry + p[1] * fy
    wz = p[2]
    sx = wx
    sy = -(wz * math.cos(ELEVATION) + wy * math.sin(ELEVATION))
    depth = wy * math.cos(ELEVATION) - wz * math.sin(ELEVATION)
    return sx, sy, depth


PLAYER_COLOUR = None  # the tunic's default: the player's colour
TUNIC_FAMILIES = [f[0] for f in STANDARD_FAMILIES]


def _shade(material, light, view_normal, heading):
    if material == "tunic":
        # Bytes 2 to 9 (decoded as 1 to 8): byte 1 would decode as 0, which
        # cannot be told from a transparent texel.
        return slp_writer.player(2 + min(7, int(light * 8)))
    shade = 2 + int(light * 12)
    if material == "head":
        # hair covers the back and the top of the head
        forward = _to_view((0.0, 1.0, 0.0), heading)
        up = _to_view((0.0, 0.0, 1.0), heading)
        back = -sum(view_normal[k] * forward[k] for k in range(3))
        top = sum(view_normal[k] * up[k] for k in range(3))
        if back > 0.2 or top > 0.6:
            return standard_index("earth", max(1, shade - 5))
        return standard_index("skin", min(15, shade + 1))
    family = {"skin": "skin", "legs": "steel", "boots": "earth", "belt": "earth"}[material]
    return standard_index(family, max(0, min(15, shade - (3 if material == "belt" else 0))))


def _check_tunic(tunic):
    if tunic is not PLAYER_COLOUR and tunic not in TUNIC_FAMILIES:
        raise ValueError("tunic must be None (the player's colour) or one of " + ", ".join(TUNIC_FAMILIES))


def render_frame(direction, phase, walking, tunic=PLAYER_COLOUR):
    """Grid of one frame (FRAME_H rows of FRAME_W cells), a new one at each call; `tunic`: see
    write_sprites."""
    _check_tunic(tunic)
    grid = _render(direction, phase, walking)
    if tunic is PLAYER_COLOUR:
        return [list(row) for row in grid]
    # The player-colour bytes 2 to 9 become the family's shades 2 to 11.
    return [[standard_index(tunic, 2 + (cell[1] - 2) * 9 // 7) if slp_writer.is_player(cell) else cell
             for cell in row] for row in grid]


@functools.lru_cache(maxsize=None)
def _render(direction, phase, walking):
    """The figure drawn with its tunic in the player's colour: rows of cells, kept for later calls."""
    heading = 45.0 * direction
    capsules, _ = _pose(phase, walking)
    depth = [[math.inf] * FRAME_W for _ in range(FRAME_H)]
    grid = [[None] * FRAME_W for _ in range(FRAME_H)]
    for a, b, radius, material in capsules:
        length = math.dist(a, b)
        samples = max(1, int(length / 0.5))
        for i in range(samples + 1):
            t = i / samples
            p = tuple(a[k] + (b[k] - a[k]) * t for k in range(3))
            cx, cy, cd = _to_view(p, heading)
            cx += GROUND_X
            cy += GROUND_Y
            r2 = radius * radius
            for y in range(max(0, int(cy - radius)), min(FRAME_H, int(cy + radius) + 2)):
                for x in range(max(0, int(cx - radius)), min(FRAME_W, int(cx + radius) + 2)):
                    dx, dy = x + 0.5 - cx, y + 0.5 - cy
                    d2 = dx * dx + dy * dy
                    if d2 > r2:
                        continue
                    dz = math.sqrt(r2 - d2)
                    d = cd - dz
                    if d >= depth[y][x]:
                        continue
                    depth[y][x] = d
                    n = (dx / radius, dy / radius, -dz / radius)
                    light = max(0.0, sum(n[k] * _LIGHT[k] for k in range(3)))
                    light = 0.25 + 0.75 * light
                    grid[y][x] = _shade(material, min(0.999, light), n, heading)
    # dark outline around the figure
    outline = standard_index("grey", 1)
    filled = [[grid[y][x] is not None for x in range(FRAME_W)] for y in range(FRAME_H)]
    for y in range(FRAME_H):
        for x in range(FRAME_W):
            if filled[y][x]:
                continue
            if any(0 <= y + dy < FRAME_H and 0 <= x + dx < FRAME_W and filled[y + dy][x + dx]
                   for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                grid[y][x] = outline
    # shadow on the ground, where nothing else is drawn
    for y in range(FRAME_H):
        for x in range(FRAME_W):
            ex = (x + 0.5 - GROUND_X - 2.0) / 11.0
            ey = (y + 0.5 - GROUND_Y) / 4.0
            if grid[y][x] is None and ex * ex + ey * ey <= 1.0:
                grid[y][x] = slp_writer.SHADOW
    return tuple(tuple(row) for row in grid)


def animation_grids(frames, walking, tunic=PLAYER_COLOUR):
    return [render_frame(d, 2 * math.pi * f / frames, walking, tunic)
            for d in range(DIRECTIONS) for f in range(frames)]


def write_sprites(folder, tunic=PLAYER_COLOUR, name="walker"):
    """Writes NAME_walk.slp and NAME_idle.slp into `folder` and returns their paths. The tunic is
    in the player's colour, or in the shades of the standard palette's family named by `tunic`."""
    _check_tunic(tunic)
    os.makedirs(folder, exist_ok=True)
    written = []
    for suffix, frames, walking in (("_walk.slp", WALK_FRAMES, True), ("_idle.slp", IDLE_FRAMES, False)):
        slp_frames = [slp_writer.frame_from_grid(g, hotspot=(GROUND_X, GROUND_Y))
                      for g in animation_grids(frames, walking, tunic)]
        path = os.path.join(folder, name + suffix)
        slp_writer.write_slp(path, slp_frames)
        written.append(path)
    return written


def _file_name(text):
    if not text or os.sep in text or text in (".", ".."):
        raise argparse.ArgumentTypeError("must be a file name without a folder, not %r" % text)
    return text


def main(argv):
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", metavar="OUTPUT_FOLDER", help="folder to write the sprites into (made if missing)")
    parser.add_argument("--tunic", choices=TUNIC_FAMILIES, default=PLAYER_COLOUR,
                        help="draw the tunic in this colour family of the standard palette instead of the "
                             "player's colour")
    parser.add_argument("--name", type=_file_name, default="walker", help="start of the file names (default: walker)")
    args = parser.parse_args(argv[1:])
    for path in write_sprites(args.folder, args.tunic, args.name):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
