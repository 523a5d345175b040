#!/usr/bin/env bash
# Builds the engine and runs the example game. Arguments go to the game (e.g.
# --steps 600 to stop by itself after that many simulation steps).
#
# Without a display (DISPLAY unset) the game can only run headless, on a
# private Xvfb display where nobody sees it, so it needs a step limit: without
# one the launcher says so and stops with status 2 before building anything.
# The exit status is the game's.
#
# The rest is tools/run_script.sh's: ORVO_SKIP_BUILD=1 runs the game with the
# engine as it was last built; ORVO_BUILD_DIR names the build folder (build/ by
# default); a terminal's Ctrl-C reaches the game also on the private display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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

exec "$root/tools/run_script.sh" "$root/examples/game.py" "$@"
