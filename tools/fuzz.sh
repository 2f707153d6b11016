#!/usr/bin/env bash
# Fuzzes nuruka's whole command loop for a while (default 60 seconds) and
# fails on any finding: a crash, a sanitizer report, a leak, a hang or a file
# descriptor left open.  Usage: bash tools/fuzz.sh [seconds]
#
# Builds fuzz/ with clang and libFuzzer into build-fuzz/ (installing clang
# and the libFuzzer runtime of its version, libclang-rt-<major>-dev, with
# apt-get when missing) and runs it on a copy of
# the seed corpus fuzz/corpus/: inputs it finds go to that copy, never into
# the repository.  A finding is kept as build-fuzz/findings/<kind>-<hash>;
# run build-fuzz/loop_fuzz on that file to see it again.  nuruka-table's
# message parsers (build-fuzz/table_protocol_fuzz) and the room export's
# reader (build-fuzz/fair_export_fuzz) are fuzzed as long again each.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case $seconds in
  '' | *[!0-9]*) echo "usage: $0 [seconds]" >&2; exit 2 ;;
esac

source tools/lib/need.sh
need cmake=cmake clang++=clang make=make python3=python3
# libFuzzer's runtime, in the package of the installed clang's version.
clang_major=$(clang++ -dumpversion)
clang_major=${clang_major%%.*}
need "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer*.a=libclang-rt-$clang_major-dev"
source tools/lib/ccache.sh

echo "=== fuzz build"
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)"

# Each input runs in a fresh working directory of its own; in memory
# (/dev/shm) that is several times faster than on disk.
work=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/nuruka-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R fuzz/corpus "$work/corpus"
mkdir -p "$work/tmp" build-fuzz/findings

# Runs fuzz target $1 on the corpus folder $2 with libFuzzer's further
# options; a finding ends the script.  -timeout: no input may take that long
# (the slowest allowed ones take well under a second).
fuzz() {
  local target=$1 corpus=$2
  shift 2
  local status=0
  TMPDIR="$work/tmp" "build-fuzz/$target" \
    -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
    "$@" "$corpus" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzzing found a problem (status $status); see build-fuzz/findings/" >&2
    exit 1
  fi
}

echo "=== fuzzing for $seconds s"
# -max_len: see the bounds in fuzz/loop_fuzz.cc.
fuzz loop_fuzz "$work/corpus" -max_len=1024 -dict=fuzz/commands.dict

# nuruka-table's message parsers, for as long again, when Boost was there to
# build them (fuzz/CMakeLists.txt).  -max_len: past the 4 KB frame bound.
if [ -x build-fuzz/table_protocol_fuzz ]; then
  echo "=== fuzzing the room server's messages for $seconds s"
  cp -R fuzz/table_corpus "$work/table_corpus"
  fuzz table_protocol_fuzz "$work/table_corpus" -max_len=5000
fi
# The room export's reader (fuzz/fair_export_fuzz.cc), as long again, from
# a small export that the tests keep.
if [ -x build-fuzz/fair_export_fuzz ]; then
  echo "=== fuzzing the room export's reader for $seconds s"
  mkdir -p "$work/fair_corpus"
  cp fair/testdata/*.json "$work/fair_corpus/"
  fuzz fair_export_fuzz "$work/fair_corpus" -max_len=8192
fi
echo "=== fuzzing found nothing"
