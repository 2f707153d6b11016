#!/usr/bin/env bash
# Builds nuruka and starts it in the directory this was called from, which is
# where it writes its play log.  On a terminal it starts nuruka through
# nuruka-utf8, which edits the lines typed and converts between UTF-8 and
# nuruka's CP932 (the files nuruka writes are the same either way), unless
# the locale's character map is a Shift-JIS one.  Installs the build tools
# when missing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/tools/lib/need.sh"
need cmake=cmake g++=g++ make=make python3=python3 \
  /usr/include/histedit.h=libedit-dev
# build/ is configured once, without the tests; a build/ configured already
# (by hand, say, with the tests) keeps its settings: this only builds the two
# programs in it.  The test builds have folders of their own (tools/test.sh).
if [ ! -f "$repo/build/CMakeCache.txt" ]; then
  # Said before the silence of the first build, which takes minutes.
  echo "nuruka: building build/ (first run, a few minutes)..." >&2
  cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNURUKA_TESTS=OFF >/dev/null
fi
cmake --build "$repo/build" -j "$(nproc 2>/dev/null || echo 2)" --target nuruka nuruka-utf8 >/dev/null
# Without a locale (LANG unset, as over ssh and in containers) the character
# map says ASCII while the terminal is all but surely UTF-8: only a Shift-JIS
# one shows nuruka's bytes as they are.
if [ -t 1 ]; then
  case $(locale charmap 2>/dev/null | tr '[:lower:]' '[:upper:]') in
    SHIFT_JIS* | SJIS | CP932 | WINDOWS-31J | MS_KANJI) ;;
    *) exec "$repo/build/nuruka-utf8" ;;
  esac
fi
exec "$repo/build/nuruka"
