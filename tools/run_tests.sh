#!/usr/bin/env bash
# Builds the engine and runs every test (GoogleTest and Python unittest, all
# under private Xvfb displays). Exits non-zero when any test fails.
#
# Two builds: build/ (warnings are errors) runs the whole suite, and
# build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer) runs it again without the long fuzzing entries.
# The sanitizer pass is opt-in (ORVO_SANITIZE=1) until its leak suppressions
# cover the GL driver's leaks, which are reported from the unloaded driver. Arguments go to both ctest runs
# (e.g. -R name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/tools/build.sh" -DORVO_WERROR=ON
sanitize=${ORVO_SANITIZE:-0}
if [ "$sanitize" != 0 ]; then
  ORVO_BUILD_DIR="$root/build-asan" "$root/tools/build.sh" -DORVO_WERROR=ON -DORVO_SANITIZE=ON
fi

# Both runs share the machine: the sanitizer run starts first (its tests are
# the slower ones) and each takes half of the cores; alone, the normal run
# takes them all.
half=$(( (jobs + 1) / 2 ))
[ "$sanitize" != 0 ] || half=$jobs
status=0
if [ "$sanitize" != 0 ]; then
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$half" -E '^(fuzz_assets|py_test_api_fuzz)$' "$@" \
    >"$root/build-asan/ctest.log" 2>&1 &
  asan_pid=$!
fi
ctest --test-dir "$root/build" --output-on-failure -j"$half" "$@" || status=1
if [ "$sanitize" != 0 ]; then
  wait "$asan_pid" || status=1
  echo "---- sanitizer build (build-asan/) ----"
  cat "$root/build-asan/ctest.log"
fi
exit "$status"
