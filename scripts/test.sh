#!/usr/bin/env bash
# The test command: sets up what is missing, then runs the stages named on
# the command line, or all of them in this order when none is named:
#
#   page    the front end's type check (tsc), lint (ESLint) and unit tests
#           (Vitest): the cheapest stage, so it runs first
#   native  the native build (build/) and its tests (ctest)
#   e2e     the end-to-end tests: browser mode driven in Debian's Chromium,
#           the desktop window under Xvfb driven through WebKitWebDriver
#           (builds build/ first when the native stage did not)
#   asan    the native build and tests under AddressSanitizer and
#           UndefinedBehaviorSanitizer (build-asan/)
#   fuzz    a short fuzzing run of the five fuzz targets (fuzz/run.sh)
#
# Every named stage runs even when an earlier one failed (a failed build
# skips the tests that need it), each is bounded in time so that a hung test
# fails instead of holding the run, and each prints how long it took. Stage
# lines start with "==>" (a stage begins) and "<==" (it ended, with its wall
# and CPU time and exit status), apart from the tools' own output. The exit
# status is non-zero when any stage failed; the failed stages are named at
# the end.
set -uo pipefail
cd "$(dirname "$0")/.."

all_stages=(page native e2e asan fuzz)

usage() {
  echo "usage: scripts/test.sh [STAGE...]   stages: ${all_stages[*]} (all, in this order, when none is named)"
}

selected=()
for arg in "$@"; do
  case "$arg" in
    -h | --help)
      usage
      exit 0
      ;;
  esac
  known=0
  for s in "${all_stages[@]}"; do [ "$arg" = "$s" ] && known=1; done
  if [ "$known" -eq 0 ]; then
    echo "scripts/test.sh: unknown stage '$arg'; the stages are: ${all_stages[*]}" >&2
    usage >&2
    exit 2
  fi
  selected+=("$arg")
done
if [ ${#selected[@]} -eq 0 ]; then selected=("${all_stages[@]}"); fi

# True when the stage was asked for.
wanted() {
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

jobs="$(nproc)"
started=$SECONDS
failed=()

# The CPU seconds (user and system) of the processes this shell has waited
# for so far (its children's times, in clock ticks, in /proc).
ticks="$(getconf CLK_TCK)"
cpu_seconds() {
  awk -v ticks="$ticks" '{ printf "%d", ($16 + $17) / ticks }' "/proc/$$/stat"
}

# step TITLE COMMAND...: runs one step of a stage, records a failure.
step() {
  local title="$1" t0=$SECONDS cpu0 status
  cpu0=$(cpu_seconds)
  shift
  echo "==> $title"
  "$@"
  status=$?
  echo "<== $title: $((SECONDS - t0)) s, CPU $(($(cpu_seconds) - cpu0)) s, exit status $status"
  if [ "$status" -ne 0 ]; then failed+=("$title"); fi
  return "$status"
}

step "set-up: the Debian and npm packages that are missing (scripts/setup.sh)" scripts/setup.sh || exit 1

# The page's types, the generated command types among them (a field renamed
# in generated.ts), are checked here as well as in the native build's
# `npm run build`, so that this stage alone catches a break in them.
if wanted page; then
  step "front-end type check (tsc), lint (ESLint) and unit tests (Vitest)" \
    bash -c 'cd frontend && npx tsc --noEmit && npm run --silent lint && npx vitest run'
fi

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
native_built=
if wanted native || wanted e2e; then
  if step "native build: the application, the backend and the tests (build/)" scripts/build.sh \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"; then
    native_built=1
  fi
fi

if wanted native && [ -n "$native_built" ]; then
  # A test that hangs is stopped after 10 minutes and counts as failed.
  step "native tests (ctest in build/)" ctest --test-dir build --output-on-failure --timeout 600 -j"$jobs"
fi

if wanted e2e && [ -n "$native_built" ]; then
  step "end-to-end tests: browser mode in Chromium, the desktop window under Xvfb through WebKitWebDriver (frontend/e2e/)" \
    bash -c 'cd frontend && VOLTARYNE_BINARY="$PWD/../build/bin/voltaryne" \
      timeout -k 30 5400 node --test --test-concurrency=1 --test-timeout=600000 e2e/'
fi

if wanted asan; then
  if step "native build under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)" \
    env BUILD_DIR=build-asan scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DVOLTARYNE_SANITIZE=ON -DVOLTARYNE_BUILD_BENCH=OFF \
      -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"; then
    step "native tests under AddressSanitizer and UndefinedBehaviorSanitizer (ctest in build-asan/)" \
      env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure --timeout 900 -j"$jobs"
  fi
fi

if wanted fuzz; then
  step "fuzzing five readers for 60 s in all (fuzz/run.sh): parquet_reader_fuzzer (timeseries blobs), json_reader_fuzzer (page calls), netcdf_reader_fuzzer, csv_reader_fuzzer and excel_reader_fuzzer (model imports)" \
    timeout -k 30 900 fuzz/run.sh 60
fi

echo "<== stages ${selected[*]}: $((SECONDS - started)) s, CPU $(cpu_seconds) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf '<== failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "<== all passed"
