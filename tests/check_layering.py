#!/usr/bin/env python3
"""Checks the one-way folder graph of src/ and where pybind11 may appear.

Rules:
  1. A file in src/<folder>/ includes headers of its own folder and of the
     folders below it only (LAYERS, ground first; FORBIDDEN pairs excepted).
  2. Headers include pybind11 only where their classes hold Python objects
     (PYBIND11_HEADERS) and in src/python/ (the registration layer).
  3. Files of base/, values/ and opengl/ never include pybind11.
  4. The readers and the geometry that build without Python (PYTHON_FREE)
     reach no pybind11 header through any of their includes.
  5. Only src/opengl/ calls OpenGL functions (gl* calls) and speaks to the
     function loader (glew* calls and variables); other folders use its
     wrapper classes and functions.
  6. Only src/opengl/ speaks OpenGL's vocabulary: elsewhere no GL_ token (as
     a word: SDL_GL_* and ORVO_GL_* are other names), no GL type (GLenum,
     GLuint, GLsizeiptr, ...) and no OpenGL header (<GL/...>, <SDL_opengl.h>,
     ...) appear in code.

Every breach is printed as "file:line: message"; the exit status is 1 if any.
usage: check_layering.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

LAYERS = ["base", "values", "opengl", "core", "terrain", "ui", "units", "python", "module"]

# Headers whose classes hold Python objects (managed elements, delegates,
# timers, listeners, units, UI elements with trampolines).
PYBIND11_HEADERS = {
    "core/ManagedElement.h",
    "core/Delegate.h",
    # The glm vector casters: vector objects hold their owner (live views), and
    # every file converting a vector must see this one caster definition.
    "core/VectorCasters.h",
    "core/Timer.h",
    "core/EventListener.h",
    "units/Unit.h",
    "ui/UIElement.h",
}

# Pairs (folder, lower folder) that the order alone would allow but that stay
# apart: the user-interface layer does not depend on the terrain.
FORBIDDEN = {("ui", "terrain")}

NO_PYBIND11_FOLDERS = {"base", "values", "opengl"}

PYTHON_FREE = [
    "units/SLP.cpp",
    "units/SelectorGeometry.cpp",
    "units/SpriteDescription.cpp",
    "units/SpriteInfo.cpp",
    "terrain/HeightmapMesh.cpp",
    "values/Color.cpp",
    "values/Vectors.cpp",
    "base/Utilities.cpp",
]

# The engine's own glContext* helpers (opengl/GLContext.h) are not GL calls.
GL_CALL = re.compile(r"\bgl(?!Context)[A-Z]\w*\s*\(|\bglew[A-Z]\w*")
GL_FOLDERS = {"opengl"}
GL_WORD = re.compile(r"\bGL_\w+|\bGL(?:enum|boolean|bitfield|byte|ubyte|short|ushort|int|uint|int64|uint64|sizei|"
                     r"sizeiptr|intptr|float|clampf|double|clampd|char|void|half|sync)\b")
# OpenGL's own headers, the loaders' and SDL's that declare GL. (ImGui's
# OpenGL back end, imgui_impl_opengl3.h, declares ImGui functions only.)
GL_HEADER = re.compile(r"^(?:GL|GLES\d*|OpenGL|EGL|KHR|glad)/|^(?:SDL2/)?SDL_opengl\w*\.h$")


def code_lines(path):
    """Lines without // comments and string literals (block comments are rare
    enough here to be read as code)."""
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
        yield number, line.split("//", 1)[0]


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1) == '"', match.group(2)


def main(source_dir):
    src = Path(source_dir) / "src"
    errors = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    for path in files:
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/", 1)[0]
        if folder not in LAYERS:
            errors.append(f"{path}:1: folder '{folder}' is not part of the layer order {LAYERS}")
            continue
        rank = LAYERS.index(folder)
        for number, quoted, name in includes(path):
            target = name.split("/", 1)[0]
            if quoted and "/" in name and target in LAYERS and LAYERS.index(target) > rank:
                errors.append(f"{path}:{number}: {folder}/ includes \"{name}\" of the higher folder {target}/")
            if quoted and (folder, target) in FORBIDDEN:
                errors.append(f"{path}:{number}: {folder}/ must not include \"{name}\" of {target}/")
            if name.startswith("pybind11/"):
                if folder in NO_PYBIND11_FOLDERS:
                    errors.append(f"{path}:{number}: {folder}/ must build without Python but includes <{name}>")
                elif path.suffix == ".h" and folder not in ("python", "module") and rel not in PYBIND11_HEADERS:
                    errors.append(f"{path}:{number}: header includes <{name}> but holds no Python object "
                                  "(registration code belongs in src/python/)")

    for path in files:
        rel = path.relative_to(src).as_posix()
        if rel.split("/", 1)[0] in GL_FOLDERS:
            continue
        for number, _, name in includes(path):
            if GL_HEADER.search(name):
                errors.append(f"{path}:{number}: includes <{name}> outside src/opengl/ "
                              "(include the GL layer's headers instead)")
        for number, line in code_lines(path):
            match = GL_CALL.search(line)
            if match:
                errors.append(f"{path}:{number}: uses {match.group(0).rstrip('( ')} outside src/opengl/ "
                              "(use or add a wrapper in opengl/)")
            match = GL_WORD.search(line)
            if match:
                errors.append(f"{path}:{number}: names {match.group(0)} outside src/opengl/ "
                              "(say it through the GL layer's classes and functions)")

    # Include closure of the Python-free files.
    def closure_hits_pybind11(rel, seen, chain):
        path = src / rel
        if not path.exists() or rel in seen:
            return None
        seen.add(rel)
        for number, quoted, name in includes(path):
            if name.startswith("pybind11/") or name == "Python.h":
                return chain + [f"{path}:{number}: <{name}>"]
            if quoted and (src / name).exists():
                found = closure_hits_pybind11(name, seen, chain + [f"{path}:{number}: \"{name}\""])
                if found:
                    return found
        return None

    for rel in PYTHON_FREE:
        if not (src / rel).exists():
            errors.append(f"{src / rel}:1: listed as buildable without Python but missing")
            continue
        found = closure_hits_pybind11(rel, set(), [])
        if found:
            errors.append(f"{src / rel}:1: must build without Python, but reaches pybind11 through:\n    "
                          + "\n    ".join(found))

    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} layering problem(s)")
        return 1
    print(f"layering: {len(files)} files checked, folders {' -> '.join(LAYERS)}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
