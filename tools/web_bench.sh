#!/usr/bin/env bash
# Measures nuruka's browser page against its performance goals (the
# companion of tools/bench.sh; bench/RESULTS.md says what each figure
# means): the page's size compressed, the time to the banner, the
# 100,000-line benchmark script through the engine in the page against the
# console program in the same run, and the time from Enter to the answer.
#
# Builds the page that ships (tools/web.sh) and the console program
# (build-bench/, as tools/bench.sh does), in headless Chromium as the page's
# tests do (tools/web_test.sh installs the same).  Takes a few minutes; not
# a test: it passes or fails nothing.  NURUKA_BENCH_ROUNDS sets the rounds
# (default 3).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/need.sh"

need --no-install-recommends chromium=chromium \
  /usr/share/fonts/opentype/noto/NotoSansCJK-*.ttc=fonts-noto-cjk \
  node=nodejs npm=npm cmake=cmake g++=g++ make=make python3=python3
bash "$repo/tools/web.sh" build

build=$repo/build-bench
echo "building nuruka in $build ..." >&2
cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target nuruka >/dev/null

tests=$repo/front/web/test
if [ ! "$tests/node_modules/.package-lock.json" -nt "$tests/package-lock.json" ]; then
  (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "measuring ..." >&2
NURUKA_BINARY=$build/nuruka/nuruka NURUKA_WEB_PAGE=$repo/build-web \
  node "$tests/bench.mjs"
