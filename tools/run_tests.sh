#!/usr/bin/env bash
# usage: run_tests.sh [CTEST_OPTION]...
#
# Builds the engine and runs every test (GoogleTest and Python unittest, all
# under private Xvfb displays). Exits non-zero when any test fails.
#
# Two builds, both with warnings as errors:
#  - build/ runs the whole suite;
#  - build-asan/ (AddressSanitizer, UndefinedBehaviorSanitizer and
#    LeakSanitizer) runs it again without the asset fuzzer, which builds its
#    own sanitized fuzzing binaries.
# The two builds compile side by side; each suite starts when its build is
# done, and the two suites run side by side. They share the cores: build/
# gets half of them (rounded up) and build-asan/ the rest, to compile and to
# run tests. The outputs of both runs are printed at the end, build/ first.
#
# Options (passed to both ctest runs):
#   -R REGEX, -E REGEX  run only the tests whose names match REGEX / leave
#                       those out (ctest -N lists the names)
#   --repeat MODE:N     run tests again: until-fail:N, until-pass:N or
#                       after-timeout:N
#   --stop-on-failure   start no more tests after a failure
#   -V, -VV             more of ctest's output
#   -N                  list the tests instead of running them (after the
#                       builds)
#   -h, --help          print this text and exit
#
# Environment:
#   ORVO_SKIP_SANITIZERS=1  leave out the sanitizer build and its run
#   ORVO_TEST_JOBS          cores the two runs share (by default all of them)
#   ORVO_BUILD_JOBS         compile jobs of each build (by default the two
#                           builds share the cores as the runs do)
set -euo pipefail
name=$(basename "$0")
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }
refuse() {
  echo "$name: $1" >&2
  sed -n '2s/^# //p' "$0" >&2
  exit 2
}
ctest_args=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help)
      usage
      exit 0
      ;;
    -R | -E | --repeat)
      [ $# -ge 2 ] || refuse "$1 needs a value"
      ctest_args+=("$1" "$2")
      shift
      ;;
    -V | -VV | -N | --stop-on-failure) ctest_args+=("$1") ;;
    *) refuse "unknown option $1" ;;
  esac
  shift
done
case ${ORVO_SKIP_SANITIZERS:-0} in
  0 | 1) ;;
  *) refuse "ORVO_SKIP_SANITIZERS is 1 (leave the sanitizer pass out) or 0, not '$ORVO_SKIP_SANITIZERS'" ;;
esac
total_jobs=${ORVO_TEST_JOBS:-$(nproc)}
[[ $total_jobs =~ ^[1-9][0-9]*$ ]] || refuse "ORVO_TEST_JOBS is a number of cores, not '$total_jobs'"

root=$(cd "$(dirname "$0")/.." && pwd)
normal_dir="$root/build"
asan_dir="$root/build-asan"

# Installs what is missing once, before the builds (which check again) run
# side by side.
"$root/tools/setup.sh" --stamp "$normal_dir/orvo-setup.stamp"

status=0
if [ "${ORVO_SKIP_SANITIZERS:-0}" = 1 ]; then
  ORVO_BUILD_DIR="$normal_dir" ORVO_BUILD_JOBS=${ORVO_BUILD_JOBS:-$total_jobs} "$root/tools/build.sh" -DORVO_WERROR=ON
  ctest --test-dir "$normal_dir" --output-on-failure -j"$total_jobs" "${ctest_args[@]}" || status=1
  exit "$status"
fi

normal_jobs=$(((total_jobs + 1) / 2))
asan_jobs=$((total_jobs / 2))
[ "$asan_jobs" -ge 1 ] || asan_jobs=1
mkdir -p "$asan_dir" "$normal_dir"
(
  if ORVO_BUILD_DIR="$asan_dir" ORVO_BUILD_JOBS=${ORVO_BUILD_JOBS:-$asan_jobs} "$root/tools/build.sh" \
    -DORVO_WERROR=ON -DORVO_SANITIZE=ON >"$asan_dir/build.log" 2>&1; then
    ctest --test-dir "$asan_dir" --output-on-failure -j"$asan_jobs" -E '^fuzz_assets$' "${ctest_args[@]}" \
      >"$asan_dir/ctest.log" 2>&1
  else
    echo "sanitizer build failed: see $asan_dir/build.log" >"$asan_dir/ctest.log"
    tail -n 60 "$asan_dir/build.log" >>"$asan_dir/ctest.log"
    exit 1
  fi
) &
asan_pid=$!

normal_status=0
if ORVO_BUILD_DIR="$normal_dir" ORVO_BUILD_JOBS=${ORVO_BUILD_JOBS:-$normal_jobs} "$root/tools/build.sh" -DORVO_WERROR=ON; then
  ctest --test-dir "$normal_dir" --output-on-failure -j"$normal_jobs" "${ctest_args[@]}" >"$normal_dir/ctest.log" 2>&1 ||
    normal_status=1
else
  normal_status=1
  echo "build failed" >"$normal_dir/ctest.log"
fi
asan_status=0
wait "$asan_pid" || asan_status=1

echo "---- build/ ----"
cat "$normal_dir/ctest.log"
echo "---- sanitizer build (build-asan/) ----"
cat "$asan_dir/ctest.log"
[ "$normal_status" = 0 ] && [ "$asan_status" = 0 ] || status=1
exit "$status"
