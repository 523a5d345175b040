#!/usr/bin/env bash
# usage: run_script.sh SCRIPT [ARGS...]
#
# Runs a game script with the engine: builds the engine first (tools/build.sh),
# then runs SCRIPT from the current folder with the Python 3.10 interpreter the
# build was configured for (ORVO_PYTHON in the build's CMakeCache.txt), with
# ORVO_SOURCE_PATH set to the repository's root and the build's python/ folder
# and tools/ (the sprite, palette and texture writers) on PYTHONPATH. ARGS go
# to the script.
#
# Without a display (DISPLAY unset) the script runs on a private Xvfb display
# (tools/with_display.sh, with no hang limit: ORVO_HANG_SECONDS=0) where
# nobody sees it or can close its window: it has to end by itself (a step
# count given to run, or a close of its own). Ctrl-C reaches the script as it
# would on a display, and the private display and everything the launcher
# made are removed on every way out.
#
# The exit status is the script's (128 + the signal's number for a script
# stopped by a signal); 2 when the launcher is used wrongly.
#
# Options (before SCRIPT):
#   -h, --help  print this text and exit
#
# Environment:
#   ORVO_SKIP_BUILD=1  run the script with the engine as it was last built
#   ORVO_BUILD_DIR     the build folder (build/ by default)
#   DISPLAY            the display to play on (see above)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORVO_BUILD_DIR:-$root/build}
name=$(basename "$0")

usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case ${1:-} in
  -h | --help)
    usage
    exit 0
    ;;
  "")
    sed -n '2s/^# //p' "$0" >&2
    exit 2
    ;;
  -*)
    echo "$name: unknown option $1" >&2
    sed -n '2s/^# //p' "$0" >&2
    exit 2
    ;;
esac
if [ ! -f "$1" ]; then
  echo "$name: no script $1" >&2
  exit 2
fi

if [ "${ORVO_SKIP_BUILD:-0}" != 1 ]; then
  "$root/tools/build.sh"
fi
python=$(sed -n 's/^ORVO_PYTHON:FILEPATH=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$python" ] || [ ! -e "$build_dir/python" ]; then
  echo "$name: $build_dir holds no configured build of the engine" >&2
  exit 1
fi
export ORVO_SOURCE_PATH="$root"
export PYTHONPATH="$build_dir/python:$root/tools${PYTHONPATH:+:$PYTHONPATH}"
if [ -z "${DISPLAY:-}" ]; then
  # A game a user starts is not a test: no hang limit, no backtraces.
  ORVO_HANG_SECONDS=0 exec "$root/tools/with_display.sh" "$python" "$@"
fi
exec "$python" "$@"
