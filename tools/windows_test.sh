#!/usr/bin/env bash
# Cross-builds nuruka.exe for 64-bit Windows with Debian's mingw-w64 GCC and
# runs its end-to-end checks (tools/windows_checks.py) under Wine, in a
# fresh Wine prefix that is removed afterwards.  Installs what it needs
# (Debian packages) when it is missing.  Exits non-zero on any failure.
#
#   bash tools/windows_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib/need.sh
need --no-install-recommends cmake=cmake \
  "x86_64-w64-mingw32-g++-posix|x86_64-w64-mingw32-g++=g++-mingw-w64-x86-64" \
  dpkg:wine64=wine64 python3=python3
source tools/lib/ccache.sh

# Debian puts Wine's 64-bit loader beside its wineserver, not on the PATH.
wine=$(dpkg -L wine64 | grep '/wine64$')
wine=${wine%%$'\n'*}
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

echo "=== cross build (build-win)"
cmake -S . -B build-win -DCMAKE_BUILD_TYPE=Release -DNURUKA_TESTS=OFF \
  -DNURUKA_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  >/dev/null
cmake --build build-win -j "$(nproc 2>/dev/null || echo 2)" --target nuruka

# Everything Wine and the checks leave (the prefix, the server's socket
# directory, the runs' working directories) goes into one scratch directory.
scratch=$(mktemp -d)
mkdir -p "$scratch/wine" "$scratch/tmp"
export WINEPREFIX=$scratch/wine WINEDEBUG=-all TMPDIR=$scratch/tmp
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "=== Wine prefix"
# One server for all runs, so that each run starts in a fraction of a second.
"$wineserver" -p
"$wine" wineboot --init >/dev/null 2>&1

echo "=== checks"
NURUKA_WINE=$wine NURUKA_EXE=build-win/nuruka.exe \
  python3 tools/windows_checks.py
