#!/usr/bin/env bash
# Builds the Parquet reader fuzz target with clang and runs it for a bounded
# time (seconds, default 60), seeded from the interop fixtures and from the
# inputs of past findings (fuzz/regressions/, also replayed by the unit tests). Findings land
# in build-fuzz/findings/; the run fails on any, printing the fuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
mkdir -p "$build/corpus" "$build/findings"
cp tests/interop/fixtures/*.parquet fuzz/regressions/* "$build/corpus/"
log="$build/fuzz.log"
if ! "$build/parquet_reader_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$build/findings/" "$build/corpus" >"$log" 2>&1; then
  cat "$log"
  echo "fuzzing found a failure; the input is in $build/findings/" >&2
  exit 1
fi
grep -E '^(Done|stat::)' "$log"
