#!/usr/bin/env bash
# nuruka-table, the room server: builds it and starts it on 127.0.0.1:8018
# (or the port given), keeping its rooms in ./table-data/ of the directory
# this was called from, until Ctrl+C.
#
#   bash tools/table.sh [PORT] [-- more nuruka-table arguments]
#
# Builds the browser page too (tools/web.sh build) when Emscripten is
# installed, and serves it at the same address.  Installs the libraries it
# needs with apt-get when they are missing: Boost 1.81 (Beast and JSON),
# SQLite 3, libpq (for --database postgresql://...; the PostgreSQL server
# itself is yours to provide) and libsodium, and the build tools.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/need.sh"

port=8018
if [ $# -ge 1 ] && [ "$1" != -- ]; then
  port=$1
  shift
fi
case $port in
  '' | *[!0-9]*) echo "usage: $0 [PORT] [-- nuruka-table arguments]" >&2; exit 2 ;;
esac
[ "${1-}" != -- ] || shift

need cmake=cmake g++=g++ make=make python3=python3 \
  /usr/include/histedit.h=libedit-dev \
  /usr/include/boost/beast.hpp=libboost1.81-dev \
  "/usr/lib/*/libboost_json.so=libboost-json1.81-dev" \
  /usr/include/sqlite3.h=libsqlite3-dev /usr/include/sodium.h=libsodium-dev \
  /usr/include/postgresql/libpq-fe.h=libpq-dev

if command -v emcc >/dev/null; then
  bash "$repo/tools/web.sh" build
fi

# build-table/ is configured once, without the tests (tools/test.sh has
# its own builds).
if [ ! -f "$repo/build-table/CMakeCache.txt" ]; then
  echo "nuruka-table: building build-table/ (first run, a few minutes)..." >&2
  cmake -S "$repo" -B "$repo/build-table" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNURUKA_TESTS=OFF -DNURUKA_TABLE=ON >/dev/null
fi
cmake --build "$repo/build-table" -j "$(nproc 2>/dev/null || echo 2)" \
  --target nuruka-table nuruka-verify >/dev/null
# nuruka-table prints the address it listens on.
exec "$repo/build-table/nuruka-table" --listen "127.0.0.1:$port" "$@"
