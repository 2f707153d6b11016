#!/usr/bin/env bash
# Times nuruka-odds against its goals (bench/RESULTS.md, section "nuruka-odds",
# shows the table and says what each figure means):
#   1. in process (bench/odds_bench, Google Benchmark): the odds of one line,
#      and all that nuruka-odds does for it (the odds, the report, the
#      chart), for ordinary lines and the heaviest ones;
#   2. the whole program (hyperfine, without a shell), start-up included:
#      an ordinary line, two lines with a chart, and the worst case k0@3.
# Goals: an ordinary line under 10 ms, k0@3 under 0.5 s.
#
# Usage: tools/bench_odds.sh
# Installs what it needs with apt-get on Debian when it is missing: CMake,
# g++, Python 3, hyperfine, Google Benchmark.  Builds in build-bench/
# (RelWithDebInfo, as tools/bench.sh does).  Not a test: it passes or fails
# nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }

source "$repo/tools/lib/need.sh"
need cmake=cmake g++=g++ python3=python3 hyperfine=hyperfine \
  /usr/include/benchmark/benchmark.h=libbenchmark-dev

build=$repo/build-bench
echo "building nuruka-odds and its benchmark in $build ..." >&2
cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
  --target nuruka-odds odds_bench >/dev/null
odds=$build/nuruka/nuruka-odds

work=$(mktemp -d "${TMPDIR:-/tmp}/nuruka-bench-odds-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "nuruka-odds benchmark: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "in process, one line (Google Benchmark, median of 5 repetitions, ms):"
"$build/odds_bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/bench.err" || { cat "$work/bench.err" >&2; exit 1; }
python3 - "$work/bench.json" <<'PYTHON'
import json, sys
with open(sys.argv[1]) as f:
  runs = json.load(f)["benchmarks"]
medians = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
lines = []
for name in medians:
  kind, line = name.split("/", 1)
  if line not in lines:
    lines.append(line)
print("| line | odds | odds, report and chart |")
print("| --- | ---: | ---: |")
for line in lines:
  odds = medians["BM_Odds/" + line]["real_time"]
  everything = medians["BM_Everything/" + line]["real_time"]
  print("| %s | %.3f | %.3f |" % (line, odds, everything))
PYTHON

echo
echo "the whole program, start-up included (hyperfine -N, median, ms):"
hyperfine -N -w 3 -r 30 --export-json "$work/program.json" \
  "$odds r20@10c2+3" \
  "$odds --svg $work/chart.svg r20@10c2+3 k30@11-2" \
  "$odds 3d6+2d6-1d10+4" >/dev/null
hyperfine -N -w 1 -r 10 --export-json "$work/worst.json" "$odds k0@3" >/dev/null
python3 - "$work/program.json" "$work/worst.json" "$work" <<'PYTHON'
import json, sys
print("| command | median | goal | result |")
print("| --- | ---: | --- | --- |")
for path, goal in ((sys.argv[1], 10), (sys.argv[2], 500)):
  with open(path) as f:
    for r in json.load(f)["results"]:
      command = " ".join(r["command"].replace(sys.argv[3] + "/", "").split()[1:])
      ms = r["median"] * 1000
      print("| nuruka-odds %s | %.1f ms | < %d ms | %s |"
            % (command, ms, goal, "met" if ms < goal else "NOT met"))
PYTHON
