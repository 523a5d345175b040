#!/usr/bin/env python3
"""Writes docs/reference.md, the reference of every class and module function of the engine module
orvoengine, from the signatures and docstrings of the module as built: grouped by subsystem (values,
core, terrain, units, user interface), each group in the order the module registers its members.

The module must be importable (the interpreter the build was made for, with the build's python/
folder on PYTHONPATH): run it as `tools/run_script.sh tools/make_reference.py`, which builds the
engine first. With --check nothing is written: the exit status is 1, and the difference is printed,
when the file is not what the module gives (run the tool again after changing a docstring).

Exit status: 0 when the reference was written or is up to date, 1 when it is stale or the module
cannot be described (a member that belongs to no subsystem, a signature showing a C++ type or an
object's address), 2 for wrong options.
"""
import argparse
import difflib
import inspect
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUTPUT = os.path.join(ROOT, "docs", "reference.md")

# The subsystems, in the order of the reference: (title, what it holds, the module's member names).
SUBSYSTEMS = [
    ("Values", "Vectors, the module's vector functions and colours.",
     ["length", "length2", "distance", "distance2", "dot", "orientedAngle", "Vec2", "Vec3", "Vec4", "iVec2",
      "iVec3", "iVec4", "uVec2", "uVec3", "uVec4", "Color"]),
    ("Core", "Managers and their elements, the context, the window and its loop, clocks, delegates, timers, "
     "events, the camera and textures.",
     ["ManagedElement", "Manager", "TestManagedElement", "TestManager", "Camera", "Component", "Context",
      "Window_", "Clock", "Chrono", "Delegate", "Timer", "TimerManager", "SDL_Event", "EventListener_",
      "EventManager_", "EVENT_CLICK", "EVENT_LONG_CLICK_BEGIN", "EVENT_LONG_CLICK_MOTION",
      "EVENT_LONG_CLICK_END", "EVENT_DRAG_BEGIN", "EVENT_DRAG_MOTION", "EVENT_DRAG_END", "Texture"]),
    ("Terrain", "The heightmap, its camera and its selector.", ["Heightmap", "HeightmapCamera", "HeightmapSelector"]),
    ("Units", "Units, their list type, their assets, their manager and their selector.",
     ["Unit", "UnitVector", "UnitAsset", "AnimatedUnitAsset", "UnitManager", "UnitSelector"]),
    ("User interface", "UI elements, plots, in-game texts, the frame-rate display, the UI manager and the "
     "image widgets.",
     ["UIElement", "Plot", "InGameText", "DebugFPS", "UIManager_", "image", "image_button",
      "image_button_fixed_ratio"]),
]

# The module's integer constants carry no docstring of their own.
CONSTANTS = {
    "EVENT_CLICK": "the left button released near its press, sooner than the event manager's longClickTimeout",
    "EVENT_LONG_CLICK_BEGIN": "the left button held longer than longClickTimeout",
    "EVENT_LONG_CLICK_MOTION": "a motion while a long click lasts",
    "EVENT_LONG_CLICK_END": "the release that ends a long click",
    "EVENT_DRAG_BEGIN": "the pointer moved maxDistanceForClick or more from the press, the left button held",
    "EVENT_DRAG_MOTION": "a motion while a drag lasts",
    "EVENT_DRAG_END": "the release that ends a drag",
}

# The operators the engine defines for its value types; the list type's are the binding layer's own.
OPERATORS = ("__eq__", "__add__", "__iadd__", "__sub__", "__isub__", "__mul__", "__imul__", "__rmul__",
             "__truediv__", "__repr__")
OVERLOAD_LINE = re.compile(r"^\d+\. ")
ENGINE_TYPE = re.compile(r"glm::vec<(\d), (float|int|unsigned int), \(glm::qualifier\)0>")


class Unfit(Exception):
    """The module cannot be described as it is."""


def python_names(text):
    """`text` with the engine's C++ vector types (in the signatures written before the vector classes
    existed) given their Python names, and the module's prefix left out."""
    text = ENGINE_TYPE.sub(lambda m: {"float": "", "int": "i", "unsigned int": "u"}[m.group(2)] + "Vec" + m.group(1),
                           text)
    return text.replace("orvoengine.", "")


def checked(where, signature):
    if re.search(r"0x[0-9a-fA-F]+", signature):
        raise Unfit("%s: the signature shows an object's address, which changes from run to run: %s"
                    % (where, signature))
    if "::" in signature or "<" in signature:
        raise Unfit("%s: the signature shows a C++ type: %s" % (where, signature))
    return signature


def overloads(where, doc):
    """(signature, text) of each overload of a function's docstring, the signature with Python names and
    without the `self` argument."""
    lines = (doc or "").splitlines()
    if len(lines) >= 2 and lines[1] == "Overloaded function.":
        found = []
        for line in lines[2:]:
            if OVERLOAD_LINE.match(line):
                found.append([OVERLOAD_LINE.sub("", line), []])
            elif found:
                found[-1][1].append(line)
        pairs = [(signature, " ".join(t.strip() for t in text if t.strip())) for signature, text in found]
    else:
        pairs = [(lines[0] if lines else where + "()", " ".join(t.strip() for t in lines[1:] if t.strip()))]
    result = []
    for signature, text in pairs:
        signature = re.sub(r"\(self(: [\w.]+)?(, )?", "(", python_names(signature))
        result.append((checked(where, signature), python_names(text)))
    return result


def escape(text):
    return text.replace("|", "\\|")


def anchor(name):
    """The anchor GitHub and most Markdown viewers give the heading `name`."""
    return re.sub(r"[^\w\- ]", "", name.lower()).replace(" ", "-")


def describe_function(lines, where, function, shown_name=None):
    for signature, text in overloads(where, function.__doc__):
        if shown_name:  # a constructor, shown as the call that makes the object
            signature = shown_name + signature[signature.index("("):]
            signature = re.sub(r" -> None$", "", signature)
        lines.append("- `%s`%s" % (signature, " — " + escape(text) if text else ""))


def property_type(where, prop):
    """The type a property's getter returns, as its signature says (which must show a Python type)."""
    signature = python_names((prop.fget.__doc__ or "").splitlines()[0]) if prop.fget else ""
    found = re.search(r"-> (.*)$", signature)
    return checked(where, found.group(1)) if found else "?"


def describe_class(lines, name, cls, oe):
    lines.append("### %s" % name)
    lines.append("")
    bases = [b.__name__ for b in cls.__bases__ if getattr(oe, b.__name__, None) is b]
    if bases:
        lines.append("*Bases:* " + ", ".join("[%s](#%s)" % (b, anchor(b)) for b in bases) + "  ")
    lines.append(escape(python_names(cls.__doc__ or "")))
    lines.append("")
    own = vars(cls)
    groups = {"Constructors": [], "Properties": [], "Methods": [], "Static methods": [], "Operators": []}
    for key, member in own.items():
        where = "%s.%s" % (name, key)
        if key == "__init__":
            if type(member).__name__ == "wrapper_descriptor":
                groups["Constructors"].append("- *None:* objects of this class come from the engine.")
            else:
                describe_function(groups["Constructors"], where, member, shown_name=name)
        elif key.startswith("__"):
            if key in OPERATORS and name != "UnitVector" and callable(member):
                describe_function(groups["Operators"], where, member)
        elif isinstance(member, property) or inspect.isgetsetdescriptor(member):
            # The text names the type first, and says "read-only" when there is no setter.
            if isinstance(member, property):
                property_type(where, member)
            groups["Properties"].append("- `%s` — %s" % (key, escape(python_names(member.__doc__ or ""))))
        elif isinstance(member, staticmethod):
            describe_function(groups["Static methods"], where, member.__func__)
        elif callable(member):
            describe_function(groups["Methods"], where, member)
    for title, entries in groups.items():
        if entries:
            lines.append("**%s**" % title)
            lines.append("")
            lines.extend(entries)
            lines.append("")
    inherited, seen = [], set(own)
    for base in cls.__mro__[1:]:
        if getattr(oe, base.__name__, None) is not base:
            continue
        names = [k for k, v in vars(base).items() if not k.startswith("__") and k not in seen
                 and (callable(v) or isinstance(v, (property, staticmethod)))]
        seen.update(names)
        if names:
            inherited.append("[%s](#%s): %s" % (base.__name__, anchor(base.__name__),
                                                ", ".join("`%s`" % n for n in names)))
    if inherited:
        lines.append("*Inherited:* " + "; ".join(inherited) + ".")
        lines.append("")


def reference(oe):
    """The text of the reference of the module `oe`."""
    members = {name: value for name, value in vars(oe).items() if not name.startswith("__")}
    placed = [name for _, _, names in SUBSYSTEMS for name in names]
    unplaced = [name for name in members if name not in placed]
    if unplaced:
        raise Unfit("members that belong to no subsystem (add them to SUBSYSTEMS in %s): %s"
                    % (os.path.basename(__file__), ", ".join(unplaced)))
    gone = [name for name in placed if name not in members]
    if gone:
        raise Unfit("names of SUBSYSTEMS that the module does not have: %s" % ", ".join(gone))
    order = list(members)
    lines = ["# orvoengine reference", "",
             "Every class and module function of the engine module, as its docstrings describe it, grouped "
             "by subsystem in the order the module registers them. Written by `tools/make_reference.py` from "
             "the built module; do not edit it by hand (a test fails when it is stale).", "",
             "Arguments are positional and numbered (`arg0`, `arg1`, ...) unless a signature names them; "
             "`help(orvoengine.Name)` shows the same texts.", ""]
    for title, summary, names in SUBSYSTEMS:
        names = sorted(names, key=order.index)
        lines.append("- [%s](#%s): %s" % (title, anchor(title), ", ".join(
            "[%s](#%s)" % (n, anchor(n)) if inspect.isclass(members[n]) else "`%s`" % n for n in names)))
    lines.append("")
    for title, summary, names in SUBSYSTEMS:
        names = sorted(names, key=order.index)
        lines += ["## " + title, "", summary, ""]
        functions = [n for n in names if not inspect.isclass(members[n]) and callable(members[n])]
        constants = [n for n in names if n in CONSTANTS]
        if functions:
            lines += ["### Module functions", ""]
            for name in functions:
                describe_function(lines, name, members[name])
            lines.append("")
        if constants:
            lines += ["### Event types", "",
                      "Module constants, the SDL event type numbers of the event manager's own events "
                      "(`struct.unpack_from(\"<I\", event)[0]` of an event); each is a copy of an SDL "
                      "mouse event with its type replaced.", ""]
            lines += ["- `%s` — %s." % (name, CONSTANTS[name]) for name in constants]
            lines.append("")
        for name in names:
            if inspect.isclass(members[name]):
                describe_class(lines, name, members[name], oe)
    return "\n".join(lines).rstrip("\n") + "\n"


def main(argv):
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit with status 1, printing the difference, when the file is stale")
    parser.add_argument("--output", metavar="FILE", default=DEFAULT_OUTPUT,
                        help="the reference file (default: docs/reference.md of the repository)")
    args = parser.parse_args(argv[1:])
    name = parser.prog
    try:
        import orvoengine
    except ImportError as error:
        print("%s: the engine module cannot be imported (%s); run it as tools/run_script.sh "
              "tools/make_reference.py" % (name, error), file=sys.stderr)
        return 1
    try:
        text = reference(orvoengine)
    except Unfit as error:
        print("%s: %s" % (name, error), file=sys.stderr)
        return 1
    if args.check:
        try:
            with open(args.output, encoding="utf-8") as f:
                committed = f.read()
        except OSError as error:
            print("%s: %s is stale: it cannot be read (%s)" % (name, args.output, error.strerror), file=sys.stderr)
            return 1
        if committed == text:
            return 0
        difference = list(difflib.unified_diff(committed.splitlines(), text.splitlines(), args.output,
                                               "the module's docstrings", lineterm="", n=1))
        shown = difference[:60] + (["... (%d more lines)" % (len(difference) - 60)] if len(difference) > 60 else [])
        print("%s: %s is stale; run tools/run_script.sh tools/make_reference.py to write it again.\n%s"
              % (name, args.output, "\n".join(shown)), file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(args.output))
    os.makedirs(folder, exist_ok=True)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)
    print(args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
