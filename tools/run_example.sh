#!/usr/bin/env bash
# Builds the engine and runs the example game. Without a display it runs on a
# private Xvfb display. Arguments go to the game (e.g. --steps 600 to stop by
# itself after that many simulation steps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
python=$(sed -n 's/^ORVO_PYTHON:FILEPATH=//p' "$root/build/CMakeCache.txt")
export ORVO_SOURCE_PATH="$root"
export PYTHONPATH="$root/build/python:$root/tools${PYTHONPATH:+:$PYTHONPATH}"
if [ -z "${DISPLAY:-}" ]; then
  exec "$root/tools/with_display.sh" "$python" "$root/examples/game.py" "$@"
fi
exec "$python" "$root/examples/game.py" "$@"
