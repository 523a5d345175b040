#!/usr/bin/env bash
# usage: run_example.sh [--steps N]
#
# Builds the engine (tools/build.sh) and runs the example game,
# examples/game.py, from the current folder. The exit status is the game's
# (128 + the signal's number for a game stopped by a signal); 2 when the
# launcher is used wrongly.
#
# Without a display (DISPLAY unset) the game can only run headless, on a
# private Xvfb display where nobody sees it, so it needs a step limit: without
# one the launcher says so and stops with status 2 before building anything.
# A terminal's Ctrl-C reaches the game also on the private display.
#
# Options:
#   --steps N   stop the game after N simulation steps (the last --steps
#               counts; a negative N sets no limit)
#   -h, --help  print this text and exit
#
# Environment:
#   ORVO_EXAMPLE_STEPS  the step limit when no --steps is given
#   ORVO_SKIP_BUILD=1   run the game with the engine as it was last built
#   ORVO_BUILD_DIR      the build folder (build/ by default)
#   DISPLAY             the display to play on (see above)
# The game runs through tools/run_script.sh (see its --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$(basename "$0")
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
refuse() {
  echo "$name: $1" >&2
  sed -n '2s/^# //p' "$0" >&2
  exit 2
}

# The step limit the game will get: the last --steps, else ORVO_EXAMPLE_STEPS;
# a negative one means none.
steps=${ORVO_EXAMPLE_STEPS:--1}
args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help)
      usage
      exit 0
      ;;
    --steps)
      [ $# -ge 2 ] || refuse "--steps needs a number"
      steps=$2
      shift
      ;;
    --steps=*) steps=${1#--steps=} ;;
    *) refuse "unknown option $1" ;;
  esac
  [[ $steps =~ ^-?[0-9]+$ ]] || refuse "--steps takes a whole number, not '$steps'"
  shift
done
if [ -z "${DISPLAY:-}" ] && [[ $steps == -* ]]; then
  echo "$name: no display (DISPLAY is not set); to run the game headless, give it a step limit: $0 --steps N" >&2
  exit 2
fi

exec "$root/tools/run_script.sh" "$root/examples/game.py" "${args[@]}"
