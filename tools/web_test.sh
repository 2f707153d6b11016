#!/usr/bin/env bash
# Tests nuruka's browser page in Debian's headless Chromium, driven by
# playwright-core (which downloads no browser of its own): the tests in
# front/web/test/*.test.mjs, run by node's test runner.
#
# Builds the page that ships (build-web/) and the tests' page, whose clock
# is fixed (build-wasm/test-page/), with tools/web.sh; takes the console
# program to compare with from NURUKA_BINARY, and nuruka-odds from beside it
# (or NURUKA_ODDS_BINARY), or builds both in build-release/ as tools/test.sh
# does; and the room server, nuruka-table, from beside it too (or
# NURUKA_TABLE_BINARY), built in build-release/ when it is not there; and
# so nuruka-verify and nuruka_export_fixtures (NURUKA_VERIFY_BINARY,
# NURUKA_EXPORT_FIXTURES_BINARY), whose reports the verify panel's must
# equal, and nuruka_typed_line_chars (NURUKA_TYPED_LINE_CHARS_BINARY), the
# room server's CP932 for every character, which the page's must equal.
# Screenshots at desktop and phone width are left in
# build-wasm/artifacts/ for a person to look at.  Installs what it needs with
# apt-get when it is missing (Chromium, Japanese fonts for the screenshots,
# faketime, npm) and the npm packages with npm ci.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/need.sh"

need --no-install-recommends chromium=chromium \
  /usr/share/fonts/opentype/noto/NotoSansCJK-*.ttc=fonts-noto-cjk \
  faketime=faketime node=nodejs npm=npm
NURUKA_WEB_TARGETS=nuruka_web_test bash "$repo/tools/web.sh" build

# build-release/ as tools/test.sh configures it: with the room server.
configure_release() {
  if ! grep -qs '^NURUKA_TABLE:BOOL=ON' "$repo/build-release/CMakeCache.txt"; then
    need /usr/include/boost/beast.hpp=libboost1.81-dev \
      "/usr/lib/*/libboost_json.so=libboost-json1.81-dev" \
      /usr/include/sqlite3.h=libsqlite3-dev /usr/include/sodium.h=libsodium-dev \
      /usr/include/postgresql/libpq-fe.h=libpq-dev
    cmake -S "$repo" -B "$repo/build-release" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DNURUKA_WERROR=ON -DNURUKA_TABLE=ON >/dev/null
  fi
}
jobs=$(nproc 2>/dev/null || echo 2)
if [ -z "${NURUKA_BINARY:-}" ]; then
  configure_release
  cmake --build "$repo/build-release" -j "$jobs" \
    --target nuruka nuruka-odds nuruka-table nuruka-verify \
    nuruka_export_fixtures nuruka_typed_line_chars >/dev/null
  export NURUKA_BINARY=$repo/build-release/nuruka
fi
if [ -z "${NURUKA_TABLE_BINARY:-}" ]; then
  NURUKA_TABLE_BINARY=$(dirname "$NURUKA_BINARY")/nuruka-table
  if [ ! -x "$NURUKA_TABLE_BINARY" ]; then
    configure_release
    cmake --build "$repo/build-release" -j "$jobs" --target nuruka-table >/dev/null
    NURUKA_TABLE_BINARY=$repo/build-release/nuruka-table
  fi
  export NURUKA_TABLE_BINARY
fi
# The verifier's command and the exports it is given, and the room
# server's encoder, beside it too.
for pair in NURUKA_VERIFY_BINARY=nuruka-verify \
    NURUKA_EXPORT_FIXTURES_BINARY=nuruka_export_fixtures \
    NURUKA_TYPED_LINE_CHARS_BINARY=nuruka_typed_line_chars; do
  variable=${pair%%=*}
  target=${pair#*=}
  if [ -z "${!variable:-}" ]; then
    path=$(dirname "$NURUKA_BINARY")/$target
    if [ ! -x "$path" ]; then
      configure_release
      cmake --build "$repo/build-release" -j "$jobs" --target "$target" >/dev/null
      path=$repo/build-release/$target
    fi
    export "$variable=$path"
  fi
done

tests=$repo/front/web/test
if [ ! "$tests/node_modules/.package-lock.json" -nt "$tests/package-lock.json" ]; then
  (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
fi

rm -rf "$repo/build-wasm/artifacts"
export NURUKA_WEB_TEST_PAGE=$repo/build-wasm/test-page
export NURUKA_WEB_PAGE=$repo/build-web
export NURUKA_WEB_ARTIFACTS=$repo/build-wasm/artifacts
cd "$repo"
# TAP: one line a test, and the counts (tests, pass, fail) at the end.
node --test --test-reporter=tap --test-timeout=300000 front/web/test/*.test.mjs
echo "screenshots: $NURUKA_WEB_ARTIFACTS" >&2
