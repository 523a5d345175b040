#!/usr/bin/env bash
# Builds the engine and runs every test (GoogleTest and Python unittest, all
# under private Xvfb displays). Exits non-zero when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" "$@"
