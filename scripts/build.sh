#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $BUILD_DIR), with
# extra CMake options passed through. Sources are compiled in batches (a unity
# build), which halves the CPU time of a clean build; pass
# -DVOLTARYNE_UNITY_BUILD=OFF for a folder you edit in.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja -DVOLTARYNE_UNITY_BUILD=ON "$@"
cmake --build "$build_dir" -j"$(nproc)"
