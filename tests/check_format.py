#!/usr/bin/env python3
"""Checks that the C++ sources are laid out as the repository's .clang-format says.

Every .cpp and .h file below src/, tests/cpp/, tests/fuzz/ and bench/ of SOURCE_DIR is given to
`clang-format --dry-run --Werror`, which prints each place that differs ("file:line:col: error: code
should be clang-formatted"). The exit status is 1 if any file differs (`clang-format -i FILE` lays it
out), 2 when clang-format cannot be run (tools/setup.sh installs it; CLANG_FORMAT names another one).
usage: check_format.py SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

FOLDERS = ["src", "tests/cpp", "tests/fuzz", "bench"]
SUFFIXES = {".cpp", ".h"}


def sources(root):
    return sorted(str(p) for folder in FOLDERS for p in (root / folder).rglob("*")
                  if p.suffix in SUFFIXES and p.is_file())


def main(argv):
    if argv[1:] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if len(argv) != 2 or argv[1].startswith("-"):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = Path(argv[1]).resolve()
    tool = os.environ.get("CLANG_FORMAT") or shutil.which("clang-format")
    if not tool:
        print("check_format: clang-format not found (tools/setup.sh installs it)", file=sys.stderr)
        return 2
    files = sources(root)
    if not files:
        print("check_format: no C++ sources below %s" % root, file=sys.stderr)
        return 2
    result = subprocess.run([tool, "--dry-run", "--Werror", "--style=file", *files], cwd=root,
                            capture_output=True, text=True)
    if result.returncode == 0:
        print("check_format: %d files laid out as .clang-format says" % len(files))
        return 0
    sys.stderr.write(result.stderr)
    differing = sorted({line.split(":", 1)[0] for line in result.stderr.splitlines()
                        if ": error: " in line})
    if not differing:
        print("check_format: %s failed (status %d)" % (tool, result.returncode), file=sys.stderr)
        return 2
    print("check_format: %d of %d files differ from .clang-format (clang-format -i FILE lays one out):\n  %s"
          % (len(differing), len(files), "\n  ".join(os.path.relpath(f, root) for f in differing)),
          file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
