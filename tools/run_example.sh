#!/usr/bin/env bash
# Builds the engine and runs the example game. Arguments go to the game (e.g.
# --steps 600 to stop by itself after that many simulation steps).
#
# Without a display (DISPLAY unset) the game can only run headless, on a
# private Xvfb display where nobody sees it, so it needs a step limit: without
# one the launcher says so and stops with status 2 before building anything.
# The exit status is the game's.
#
# ORVO_SKIP_BUILD=1 runs the game with the engine as it was last built;
# ORVO_BUILD_DIR names the build folder (build/ by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORVO_BUILD_DIR:-$root/build}

# The step limit the game will get: the last --steps, else ORVO_EXAMPLE_STEPS;
# a negative one means none.
steps=${ORVO_EXAMPLE_STEPS:--1}
wants_help=false
previous=""
for arg in "$@"; do
  if [ "$previous" = --steps ]; then
    steps=$arg
  fi
  case $arg in
    --steps=*) steps=${arg#--steps=} ;;
    -h | --help) wants_help=true ;;
  esac
  previous=$arg
done
if [ -z "${DISPLAY:-}" ] && ! $wants_help && [[ $steps == -* ]]; then
  echo "run_example: no display (DISPLAY is not set); to run the game headless, give it a step limit: $0 --steps N" >&2
  exit 2
fi

if [ "${ORVO_SKIP_BUILD:-0}" != 1 ]; then
  "$root/tools/build.sh"
fi
python=$(sed -n 's/^ORVO_PYTHON:FILEPATH=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$python" ]; then
  echo "run_example: $build_dir holds no configured build of the engine" >&2
  exit 1
fi
export ORVO_SOURCE_PATH="$root"
export PYTHONPATH="$build_dir/python:$root/tools${PYTHONPATH:+:$PYTHONPATH}"
if [ -z "${DISPLAY:-}" ]; then
  # The game a user starts is not a test: no hang limit, no backtraces.
  ORVO_HANG_SECONDS=0 exec "$root/tools/with_display.sh" "$python" "$root/examples/game.py" "$@"
fi
exec "$python" "$root/examples/game.py" "$@"
