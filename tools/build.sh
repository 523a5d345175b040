#!/usr/bin/env bash
# usage: build.sh [-DNAME=VALUE | -UNAME]...
#
# Configures and builds the engine, its tests and benchmarks in build/ (or in
# ORVO_BUILD_DIR), optimised with line tables for backtraces (-O2 -g1), with
# ccache when it is installed. Before the first build in a folder it installs
# the system packages that are missing (tools/setup.sh); after that it only
# checks that neither the package list nor the installed packages changed
# since (the stamp orvo-setup.stamp in the build folder).
#
# Options:
#   -DNAME=VALUE, -UNAME  set or unset a CMake cache entry in the configure
#                         step, e.g. -DORVO_WERROR=ON or -DORVO_SANITIZE=ON
#                         (DEVELOPMENT.md lists the engine's options)
#   -h, --help            print this text and exit
#
# Environment:
#   ORVO_BUILD_DIR   the build folder (build/ by default)
#   ORVO_BUILD_JOBS  compile jobs at once (by default one per core)
set -euo pipefail
name=$(basename "$0")
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
for arg in "$@"; do
  case $arg in
    -h | --help)
      usage
      exit 0
      ;;
    -D?* | -U?*) ;;
    *)
      echo "$name: unknown option $arg (configure arguments are -DNAME=VALUE or -UNAME)" >&2
      sed -n '2s/^# //p' "$0" >&2
      exit 2
      ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${ORVO_BUILD_DIR:-$root/build}
"$root/tools/setup.sh" --stamp "$build_dir/orvo-setup.stamp"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Optimised, with line tables for backtraces (full debug information makes the
# pybind11-heavy files a quarter slower to compile).
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir" -j"${ORVO_BUILD_JOBS:-$(nproc)}"
