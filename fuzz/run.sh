#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a share of a bounded
# time (seconds, default 60, split evenly): the Parquet reader of timeseries
# blobs, seeded from the interop fixtures; the JSON reader of the page's
# calls, seeded from fuzz/seeds/json; and the NetCDF, CSV and workbook readers
# of model imports, seeded from fuzz/seeds/{netcdf,csv,excel} (small networks,
# and small files declaring huge contents). Each also starts from the inputs
# of its past findings (fuzz/regressions/<target>/, also replayed by the unit
# tests).
# Findings land in build-fuzz/findings/; the run fails on any, printing the
# fuzzer's report.
set -euo pipefail
shopt -s nullglob  # a target without past findings has no regressions folder
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz
# Quiet when they succeed; a failed configure or build prints what it said.
quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    printf '%s\n' "$out" | tail -n 60
    echo "fuzz/run.sh: $* failed" >&2
    exit 1
  fi
}
quietly env CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly cmake --build "$build"
mkdir -p "$build/findings"

# run_fuzzer TARGET SECONDS MAX_LEN SEED_FILES...
run_fuzzer() {
  local target="$1" time="$2" max_len="$3"
  shift 3
  local corpus="$build/corpus/$target" log="$build/$target.log"
  mkdir -p "$corpus"
  cp "$@" "$corpus/"
  # libnetcdf leaks what it built of a NetCDF-4 file it then fails to open:
  # its leaks are not ours to find.
  local leaks=1
  if [ "$target" = netcdf_reader_fuzzer ]; then leaks=0; fi
  if ! ASAN_OPTIONS="detect_leaks=$leaks" "$build/$target" -detect_leaks="$leaks" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
    cat "$log"
    echo "fuzzing $target found a failure; the input is in $build/findings/" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^Done' "$log")"
}

share=$((seconds / 5))
run_fuzzer parquet_reader_fuzzer "$share" 16384 tests/interop/fixtures/*.parquet fuzz/regressions/parquet/*
run_fuzzer json_reader_fuzzer "$share" 4096 fuzz/seeds/json/* fuzz/regressions/json/*
run_fuzzer netcdf_reader_fuzzer "$share" 16384 fuzz/seeds/netcdf/* fuzz/regressions/netcdf/*
run_fuzzer csv_reader_fuzzer "$share" 4096 fuzz/seeds/csv/* fuzz/regressions/csv/*
run_fuzzer excel_reader_fuzzer "$((seconds - 4 * share))" 40000 fuzz/seeds/excel/* fuzz/regressions/excel/*
