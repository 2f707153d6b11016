#!/usr/bin/env bash
# nuruka in the browser: builds the page, or builds it and serves it.
#
#   bash tools/web.sh build         builds the page into build-web/
#   bash tools/web.sh serve [PORT]  builds it, then serves build-web/ on
#                                   127.0.0.1 (port 8017 unless given; 0
#                                   takes any free one) until Ctrl+C
#
# The page is static files only (index.html, style.css, the scripts, and
# nuruka.js with the engine compiled to WebAssembly inside it), built from
# the same C++ sources by Debian's Emscripten in build-wasm/; any static web
# server can serve build-web/.  Installs what it needs with apt-get when it
# is missing: Emscripten, its JavaScript optimizer's acorn, CMake, make,
# Python 3 (the CP932 texts), Node.js (the server) and npm, and with npm ci
# the npm packages the verifier's worker uses (front/web/page/package.json).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/need.sh"

usage() {
  echo "usage: $0 build | serve [PORT]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
command=$1
shift
case $command in
  build) [ $# -eq 0 ] || usage ;;
  serve) [ $# -le 1 ] || usage ;;
  *) usage ;;
esac

need --no-install-recommends emcc=emscripten \
  /usr/share/nodejs/acorn/package.json=node-acorn \
  cmake=cmake make=make python3=python3 node=nodejs npm=npm
# Debian's Emscripten finds its JavaScript optimizer's acorn only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The versions pinned in package-lock.json, installed again when it changes.
page=$repo/front/web/page
if [ ! "$page/node_modules/.package-lock.json" -nt "$page/package-lock.json" ]; then
  (cd "$page" && npm ci --no-audit --no-fund --loglevel=error)
fi

# build-wasm/ holds the Emscripten build: the page that ships goes to
# build-web/, the tests' page (its clock fixed) to build-wasm/test-page/.
# NURUKA_WEB_TARGETS names other targets to build (tools/web_test.sh).
if [ ! -f "$repo/build-wasm/CMakeCache.txt" ]; then
  emcmake cmake -S "$repo" -B "$repo/build-wasm" -DCMAKE_BUILD_TYPE=Release \
    -DNURUKA_TESTS=OFF -DNURUKA_WERROR=ON \
    -DNURUKA_WEB_PAGE_DIR="$repo/build-web" >/dev/null
fi
cmake --build "$repo/build-wasm" -j "$(nproc 2>/dev/null || echo 2)" \
  --target nuruka_web ${NURUKA_WEB_TARGETS:-} >/dev/null
echo "nuruka: the page is in $repo/build-web" >&2

if [ "$command" = serve ]; then
  exec node "$repo/tools/web_serve.mjs" "$repo/build-web" "${1:-8017}"
fi
