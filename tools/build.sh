#!/usr/bin/env bash
# Installs what is missing, configures and builds the engine in build/ (or in
# ORVO_BUILD_DIR). Arguments are passed to the configure step, e.g.
# -DORVO_WERROR=ON or -DORVO_SANITIZE=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORVO_BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Optimised, with line tables for backtraces (full debug information makes the
# pybind11-heavy files a quarter slower to compile).
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j"${ORVO_BUILD_JOBS:-$(nproc)}"
