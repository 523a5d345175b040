#!/usr/bin/env python3
"""Generates the seven SLP palettes of the engine (res/palettes/*.pal).

Every palette holds 256 colours: 16 colour families of 16 shades each, index
= family * 16 + shade, shade 0 the darkest and 15 the lightest. Family 0 is
always a grey ramp from black to white. The families of a palette are set by
a hue and a saturation each; the shades of a family follow one lightness
curve, with the hue drifting warmer in the light shades and the saturation
easing off towards black and white, the way painted sprite ramps are usually
built. The text format is the engine's palette format: a format tag, a
version line, the colour count, then one "red green blue" line per colour.

Writes the seven files into OUTPUT_FOLDER (res/palettes of the tree by
default) and prints their paths.
"""
import argparse
import colorsys
import os
import sys

# Families of the standard palette, by name (index = family * 16 + shade).
STANDARD_FAMILIES = [
    ("grey", 0, 0.0),
    ("skin", 24, 0.55),
    ("earth", 30, 0.45),
    ("red", 0, 0.80),
    ("orange", 28, 0.85),
    ("gold", 48, 0.85),
    ("olive", 70, 0.45),
    ("green", 120, 0.60),
    ("teal", 170, 0.55),
    ("cyan", 190, 0.70),
    ("sky", 205, 0.65),
    ("blue", 225, 0.70),
    ("violet", 265, 0.55),
    ("magenta", 300, 0.60),
    ("rose", 340, 0.60),
    ("steel", 215, 0.18),
]


def standard_index(family, shade):
    """Palette-0 index of a named family's shade (0 darkest, 15 lightest)."""
    names = [f[0] for f in STANDARD_FAMILIES]
    if not 0 <= shade <= 15:
        raise ValueError("shade must be 0 to 15")
    return names.index(family) * 16 + shade


def _rule_families(hue0, hue_span, sat_lo, sat_hi):
    """Fifteen hue families spread over hue_span degrees from hue0, with
    saturations interleaved between sat_lo and sat_hi, after the grey ramp."""
    families = [(0.0, 0.0)]
    for f in range(1, 16):
        t = (f - 1) / 14
        interleave = ((f * 7) % 15) / 14
        families.append(((hue0 + hue_span * t) % 360, sat_lo + (sat_hi - sat_lo) * interleave))
    return families


# name: (families, darkest lightness, lightest lightness, curve exponent,
#        hue drift in degrees over the ramp, white lift 0..1)
PALETTES = [
    ("Standard_Graphics", [(h, s) for _, h, s in STANDARD_FAMILIES], 0.03, 0.97, 1.0, 12.0, 0.0),
    ("AoE2-HD_Cliff", _rule_families(18, 60, 0.10, 0.40), 0.05, 0.90, 1.15, 8.0, 0.0),
    ("AoE2-HD_2_OakTree", _rule_families(25, 110, 0.30, 0.70), 0.04, 0.88, 1.10, 10.0, 0.0),
    ("AoE2-HD_3_PalmTree", _rule_families(40, 80, 0.40, 0.80), 0.06, 0.94, 0.95, 14.0, 0.0),
    ("AoE2-HD_4_PineTree", _rule_families(95, 90, 0.25, 0.60), 0.03, 0.82, 1.25, 6.0, 0.0),
    ("AoE2-HD_5_SnowPineTree", _rule_families(95, 120, 0.10, 0.40), 0.08, 0.98, 0.80, 4.0, 0.35),
    ("AoE2-HD_6_FireEffects", _rule_families(-10, 70, 0.75, 1.00), 0.02, 0.99, 0.85, 30.0, 0.0),
]


def _channel(v):
    return max(0, min(255, int(round(v * 255))))


def palette_colours(families, light_lo, light_hi, exponent, hue_drift, white_lift):
    colours = []
    for hue, sat in families:
        for shade in range(16):
            t = shade / 15
            light = light_lo + (light_hi - light_lo) * (t ** exponent)
            # Saturation is strongest in the mid tones.
            ease = 1.0 - abs(2.0 * light - 1.0) ** 2
            s = sat * (0.35 + 0.65 * ease)
            h = ((hue + hue_drift * (t - 0.5)) % 360) / 360
            r, g, b = colorsys.hls_to_rgb(h, light, s)
            if white_lift:
                lift = white_lift * t
                r, g, b = (c + (1.0 - c) * lift for c in (r, g, b))
                b = min(1.0, b + 0.04 * white_lift)
            colours.append((_channel(r), _channel(g), _channel(b)))
    return colours


def palette_text(colours):
    lines = ["JASC-PAL", "0100", str(len(colours))]
    lines += ["%d %d %d" % c for c in colours]
    return "\n".join(lines) + "\n"


def all_palettes():
    """(file name, colours) of the seven palettes, in palette index order."""
    return [(name + ".pal", palette_colours(*rest)) for name, *rest in PALETTES]


def write_palettes(folder):
    os.makedirs(folder, exist_ok=True)
    written = []
    for file_name, colours in all_palettes():
        path = os.path.join(folder, file_name)
        with open(path, "w", newline="\n") as out:
            out.write(palette_text(colours))
        written.append(path)
    return written


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", metavar="OUTPUT_FOLDER", nargs="?",
                        default=os.path.join(here, "..", "res", "palettes"),
                        help="folder to write the palettes into (made if missing; default: res/palettes)")
    args = parser.parse_args(argv[1:])
    for path in write_palettes(args.folder):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
