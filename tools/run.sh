#!/usr/bin/env bash
# Builds nuruka and starts it in the directory this was called from, which is
# where it writes its play log.  On a UTF-8 terminal it starts nuruka through
# nuruka-utf8, which shows nuruka's CP932 output in UTF-8 (the files nuruka
# writes are the same either way).  Installs the build tools when missing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/need.sh"
need cmake=cmake g++=g++ make=make python3=python3
# build/ is configured once, without the tests; a build/ configured already
# (by hand, say, with the tests) keeps its settings: this only builds the two
# programs in it.  The test builds have folders of their own (tools/test.sh).
if [ ! -f "$repo/build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNURUKA_TESTS=OFF >/dev/null
fi
cmake --build "$repo/build" -j "$(nproc 2>/dev/null || echo 2)" --target nuruka nuruka-utf8 >/dev/null
if [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]; then
  exec "$repo/build/nuruka-utf8"
fi
exec "$repo/build/nuruka"
