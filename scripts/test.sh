#!/usr/bin/env bash
# Sets up, builds and runs every test: the native tests (plain, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer), the front end's lint
# (ESLint) and unit tests (Vitest), the end-to-end tests (browser mode driven
# in Debian's Chromium, the desktop window under Xvfb) and a short fuzzing run.
#
# Every stage runs even when an earlier one failed (a failed build skips what
# needs it), each is bounded in time so that a hung test fails instead of
# holding the run, and each prints how long it took. The exit status is
# non-zero when any stage failed; the failed stages are named at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
started=$SECONDS
failed=()

# The CPU seconds (user and system) of the processes this shell has waited
# for so far (its children's times, in clock ticks, in /proc).
ticks="$(getconf CLK_TCK)"
cpu_seconds() {
  awk -v ticks="$ticks" '{ printf "%d", ($16 + $17) / ticks }' "/proc/$$/stat"
}

# stage NAME COMMAND...: runs one stage, records a failure.
stage() {
  local name="$1" t0=$SECONDS cpu0 status
  cpu0=$(cpu_seconds)
  shift
  echo "== $name"
  "$@"
  status=$?
  echo "-- $name: $((SECONDS - t0)) s, CPU $(($(cpu_seconds) - cpu0)) s, exit status $status"
  if [ "$status" -ne 0 ]; then failed+=("$name"); fi
  return "$status"
}

stage "set-up" scripts/setup.sh || exit 1

# Both builds keep line tables only (-g1): enough for the sanitizers' reports
# and a backtrace, at about a third less compile time than full debug
# information and a quarter of the object size, which the links read. The
# sanitizer build keeps its assertions (Debug) and is optimised lightly
# (-O1), as the sanitizers advise for tests that run long. Measured on a clean
# build without ccache (CPU seconds, three free cores): the native build 830,
# the sanitizer build 1,670 and its tests 1,340. At -O0 the sanitizer build
# takes 1,250 but its tests 1,780: the same sum, and longer tests. Precompiled
# headers (the standard library, nlohmann/json, fmt; gtest in the tests) gain
# nothing in these unity builds: each batch parses those headers once anyway,
# and loading the 120 MB precompiled header costs about what it saves.
if stage "native build" scripts/build.sh \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"; then
  # A test that hangs is stopped after 10 minutes and counts as failed.
  stage "native tests" ctest --test-dir build --output-on-failure --timeout 600 -j"$jobs"
  stage "end-to-end: browser mode in Chromium, the desktop window under Xvfb" \
    bash -c 'cd frontend && VOLTARYNE_BINARY="$PWD/../build/bin/voltaryne" \
      timeout -k 30 5400 node --test --test-concurrency=1 --test-timeout=600000 e2e/'
fi

stage "front-end lint (ESLint) and unit tests (Vitest)" \
  bash -c 'cd frontend && npm run --silent lint && npx vitest run'

if stage "native build under AddressSanitizer and UndefinedBehaviorSanitizer" \
  env BUILD_DIR=build-asan scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DVOLTARYNE_SANITIZE=ON -DVOLTARYNE_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"; then
  stage "native tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
    env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --timeout 900 -j"$jobs"
fi

stage "fuzzing the Parquet reader of timeseries blobs and the JSON reader of page calls (60 s in all)" \
  timeout -k 30 900 fuzz/run.sh 60

echo "== all stages: $((SECONDS - started)) s, CPU $(cpu_seconds) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "all passed"
