#!/usr/bin/env bash
# Builds the two bench networks (voltaryne_bench), prints the native figures
# of the usage statistics beside the per-component reads, then measures the
# map in Chromium on them (bench/map_browser_bench.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(realpath "${BUILD_DIR:-build}")"
export VOLTARYNE_MAP_BENCH_DIR="${VOLTARYNE_MAP_BENCH_DIR:-$(mktemp -d)}"
"$BUILD_DIR/bin/voltaryne_bench" --benchmark_filter='LineUsage|MapFeatures'
VOLTARYNE_BINARY="$BUILD_DIR/bin/voltaryne" node bench/map_browser_bench.mjs
