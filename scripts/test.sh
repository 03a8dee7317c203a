#!/usr/bin/env bash
# Sets up, builds and runs every test: the native tests (plain, then again
# under AddressSanitizer and UndefinedBehaviorSanitizer), the front end's lint
# (ESLint) and unit tests (Vitest), and the end-to-end tests (browser mode
# driven in Debian's Chromium, the desktop window under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="$(nproc)"

echo "== native tests"
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== front-end lint (ESLint) and unit tests (Vitest)"
(cd frontend && npm run --silent lint && npx vitest run)

echo "== end-to-end: browser mode in Chromium, the desktop window under Xvfb"
# One file at a time: the first-paint check and the window tests time what a
# person sees, which several browsers and windows at once would slow down.
(cd frontend && VOLTARYNE_BINARY="$PWD/../build/bin/voltaryne" node --test --test-concurrency=1 e2e/)

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR=build-asan scripts/build.sh -DCMAKE_BUILD_TYPE=Debug -DVOLTARYNE_SANITIZE=ON -DVOLTARYNE_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzzing the Parquet reader of timeseries blobs and the JSON reader of page calls (60 s in all)"
fuzz/run.sh 60
