#!/usr/bin/env bash
# Builds the asset and image fuzzers with clang in their own build folder,
# writes the seed corpora with the asset tools and the tests' image makers,
# and fuzzes each for a bounded time.
# usage: run_fuzz.sh SOURCE_DIR BUILD_DIR PYTHON SECONDS (PYTHON only writes the seeds)
set -euo pipefail
source_dir=$1 build_dir=$2 python=$3 seconds=$4

cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then
  echo "run_fuzz: clang++ not found (tools/setup.sh installs it)" >&2
  exit 1
fi
cmake -S "$source_dir/tests/fuzz" -B "$build_dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
  -DORVO_SOURCE_DIR="$source_dir" >"$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log" >&2; exit 1; }
cmake --build "$build_dir" -j4 >"$build_dir.build.log" 2>&1 || { cat "$build_dir.build.log" >&2; exit 1; }

seeds="$build_dir/seeds"
rm -rf "$seeds"
PYTHONPATH="$source_dir/tools" "$python" "$source_dir/tools/slp_fixtures.py" "$seeds"
cp "$source_dir"/res/palettes/*.pal "$seeds/"
mkdir -p "$build_dir/corpus" "$build_dir/artifacts"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build_dir/fuzz_assets" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$build_dir/artifacts/" -print_final_stats=1 "$build_dir/corpus" "$seeds"

# Images: small sound files of every format and kind, then mutations. The
# decoders' limits there (1024 pixels a side, 2^18 in all) allow no
# allocation of more than a few megabytes: any larger one is a fault.
image_seeds="$build_dir/image_seeds"
rm -rf "$image_seeds"
PYTHONPATH="$source_dir/tests/python" "$python" -c "from testkit import images; import sys; images.write_seeds(sys.argv[1])" \
  "$image_seeds"
mkdir -p "$build_dir/image_corpus"
exec "$build_dir/fuzz_images" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 \
  -max_len=65536 -artifact_prefix="$build_dir/artifacts/" -print_final_stats=1 "$build_dir/image_corpus" \
  "$image_seeds"
