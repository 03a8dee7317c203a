#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a share of a bounded
# time (seconds, default 60, split evenly): the Parquet reader of timeseries
# blobs, seeded from the interop fixtures, and the JSON reader of the page's
# calls, seeded from fuzz/seeds/json. Each also starts from the inputs of its
# past findings (fuzz/regressions/<target>/, also replayed by the unit tests).
# Findings land in build-fuzz/findings/; the run fails on any, printing the
# fuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
mkdir -p "$build/findings"

# run_fuzzer TARGET SECONDS MAX_LEN SEED_FILES...
run_fuzzer() {
  local target="$1" time="$2" max_len="$3"
  shift 3
  local corpus="$build/corpus/$target" log="$build/$target.log"
  mkdir -p "$corpus"
  cp "$@" "$corpus/"
  if ! "$build/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
    cat "$log"
    echo "fuzzing $target found a failure; the input is in $build/findings/" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^Done' "$log")"
}

share=$((seconds / 2))
run_fuzzer parquet_reader_fuzzer "$share" 16384 tests/interop/fixtures/*.parquet fuzz/regressions/parquet/*
run_fuzzer json_reader_fuzzer "$((seconds - share))" 4096 fuzz/seeds/json/* fuzz/regressions/json/*
