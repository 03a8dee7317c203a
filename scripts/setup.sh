#!/usr/bin/env bash
# Installs what building, running and testing Voltaryne needs on Debian 12:
# the Debian packages that are missing (one `apt-get update`, then one install),
# and the npm packages (once per clone). Safe to run again; it skips what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates clang libclang-rt-14-dev lld
  # native libraries
  libsqlite3-dev sqlite3 nlohmann-json3-dev libspdlog-dev libfmt-dev
  libhowardhinnant-date-dev libcurl4-openssl-dev libcpp-httplib-dev libboost-dev
  libzstd-dev libsnappy-dev zlib1g-dev libbrotli-dev liblz4-dev libsodium-dev libarchive-dev libjemalloc-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  # colour emoji, for the markers of the log's lines (window and browser)
  fonts-noto-color-emoji
  # the analysis backend's LP solver
  coinor-libclp-dev
  # the backend's data transfers: NetCDF, writing and reading Excel workbooks
  libnetcdf-dev netcdf-bin libxlsxwriter-dev libminizip-dev libexpat1-dev
  # opening links in the user's browser
  xdg-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev chromium xvfb xauth minisign
  # the clp program: reads the models the solve writes out (tests) and solves
  # them beside the solve job (the solve benchmark)
  coinor-clp
  # peers: xarray reads our NetCDF exports as PyPSA would; the transfer
  # benchmark measures the imports and exports against xarray and pandas
  python3-xarray python3-netcdf4 python3-pandas
  # driving and photographing the window in the front end's end-to-end tests:
  # WebKit's WebDriver server drives the window's page
  xdotool x11-apps webkit2gtk-driver
  # fonts the page's stylesheet names, which the end-to-end tests pin the
  # generic families to (frontend/e2e/fonts.conf): Roboto for the text,
  # Liberation Mono for code and the terminal
  fonts-roboto-unhinted fonts-liberation2
)
if ! command -v node >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "[setup] installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The npm packages, once per clone: installed again only when a lock file
# changed (the same check every build runs, cmake/npm_install.cmake).
for dir in frontend tests/interop; do
  cmake -DNPM=npm -DPACKAGE_DIR="$PWD/$dir" -P cmake/npm_install.cmake
done
