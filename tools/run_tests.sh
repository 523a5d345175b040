#!/usr/bin/env bash
# Builds the engine and runs every test (GoogleTest and Python unittest, all
# under private Xvfb displays). Exits non-zero when any test fails.
#
# Two builds, both with warnings as errors:
#  - build/ runs the whole suite;
#  - build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer and
#    LeakSanitizer) runs it again without the asset fuzzer, which builds its
#    own sanitized fuzzing binaries. ORVO_SANITIZE=0 leaves this pass out.
# The two builds compile side by side; each suite starts when its build is
# done, and the two suites run side by side. Arguments go to both ctest runs
# (e.g. -R name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
sanitize=${ORVO_SANITIZE:-1}
asan_dir="$root/build-asan"

# Installs what is missing once, before the builds (which check again) run
# side by side.
"$root/tools/setup.sh"

status=0
if [ "$sanitize" = 0 ]; then
  "$root/tools/build.sh" -DORVO_WERROR=ON
  ctest --test-dir "$root/build" --output-on-failure -j"$jobs" "$@" || status=1
  exit "$status"
fi

mkdir -p "$asan_dir" "$root/build"
(
  if ORVO_BUILD_DIR="$asan_dir" "$root/tools/build.sh" -DORVO_WERROR=ON -DORVO_SANITIZE=ON \
    >"$asan_dir/build.log" 2>&1; then
    ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs" -E '^fuzz_assets$' "$@" >"$asan_dir/ctest.log" 2>&1
  else
    echo "sanitizer build failed: see $asan_dir/build.log" >"$asan_dir/ctest.log"
    tail -n 60 "$asan_dir/build.log" >>"$asan_dir/ctest.log"
    exit 1
  fi
) &
asan_pid=$!

normal_status=0
if "$root/tools/build.sh" -DORVO_WERROR=ON; then
  ctest --test-dir "$root/build" --output-on-failure -j"$jobs" "$@" >"$root/build/ctest.log" 2>&1 || normal_status=1
else
  normal_status=1
  echo "build failed" >"$root/build/ctest.log"
fi
asan_status=0
wait "$asan_pid" || asan_status=1

echo "---- build/ ----"
cat "$root/build/ctest.log"
echo "---- sanitizer build (build-asan/) ----"
cat "$asan_dir/ctest.log"
[ "$normal_status" = 0 ] && [ "$asan_status" = 0 ] || status=1
exit "$status"
