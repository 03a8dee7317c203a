#!/usr/bin/env bash
# Builds, then decodes one large timeseries blob with the peer Parquet
# implementation and with ours side by side, printing both figures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
BUILD_DIR="${BUILD_DIR:-build}" scripts/build.sh -DVOLTARYNE_BUILD_BENCH=ON >/dev/null
exec node bench/parquet_peer_compare.mjs "${BUILD_DIR:-build}"
