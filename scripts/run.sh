#!/usr/bin/env bash
# Sets up, builds and starts Voltaryne: the desktop window where there is a
# display, browser mode (printing the address to open) where there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/voltaryne "$@"
