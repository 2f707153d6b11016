#!/usr/bin/env bash
# Measures nuruka against the floor of the work it must do and prints a
# table (bench/RESULTS.md shows one and says what each figure means):
#   1. command throughput: 100000 mixed command lines (bench/make_script.sh)
#      piped on standard input, against bench/floor_commands;
#   2. bulk output: g1000000 and 1000000d6, against writing the same bytes
#      to a file and standard output (bench/floor_bulk);
#   3. start-up: a script of just "e", against creating one file
#      (bench/floor_startup);
#   4. peak resident set of each run, and whether it stays flat when the
#      work grows tenfold.
# Every figure is a ratio of nuruka and its floor measured side by side with
# hyperfine, in several rounds that alternate which of the two runs first;
# the table gives the medians.  Standard output of every measured process
# goes to /dev/null; the logs go to a temporary directory.
#
# Usage: tools/bench.sh [--in-process]
#   --in-process  also runs bench/session_bench (Google Benchmark): single
#                 command lines through a Session, without process start-up.
# NURUKA_BENCH_ROUNDS sets the number of rounds (default 3);
# NURUKA_BENCH_BINARY measures that nuruka executable instead of the one
# built here (an older build, or one built with other settings).
#
# Installs what it needs with apt-get on Debian when it is missing: CMake,
# g++, Python 3, hyperfine, GNU time.  Builds in build-bench/ (RelWithDebInfo,
# as tools/run.sh builds nuruka).  Not a test: it passes or fails nothing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${NURUKA_BENCH_ROUNDS:-3}
in_process=0
for arg in "$@"; do
  case $arg in
    --in-process) in_process=1 ;;
    *) echo "usage: $0 [--in-process]" >&2; exit 2 ;;
  esac
done

source "$repo/tools/lib/need.sh"
need cmake=cmake g++=g++ make=make python3=python3 \
  /usr/include/histedit.h=libedit-dev hyperfine=hyperfine /usr/bin/time=time

build=$repo/build-bench
echo "building nuruka and the floors in $build ..." >&2
cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(nuruka floor_commands floor_bulk floor_startup)
[ "$in_process" = 1 ] && targets+=(session_bench)
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null
nuruka=${NURUKA_BENCH_BINARY:-$build/nuruka/nuruka}
floor_commands=$build/floor_commands
floor_bulk=$build/floor_bulk
floor_startup=$build/floor_startup

work=$(mktemp -d "${TMPDIR:-/tmp}/nuruka-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/nuruka" "$work/floor" "$work/startup"

# The scripts.  Each run starts in an empty directory: nuruka names its play
# log after the second it started, and a taken name makes it try the next.
"$repo/bench/make_script.sh" 100000 >"$work/commands-100000.txt"
"$repo/bench/make_script.sh" 10000 >"$work/commands-10000.txt"
printf 'g1000000\ne\n' >"$work/g1000000.txt"
printf 'g100000\ne\n' >"$work/g100000.txt"
printf '1000000d6\ne\n' >"$work/1000000d6.txt"
printf '100000d6\ne\n' >"$work/100000d6.txt"
printf 'e\n' >"$work/e.txt"
clean="rm -f '$work'/nuruka/*.txt '$work'/floor/*.txt '$work'/startup/*.txt"

# The bytes a bulk command writes, for its floor: one run of nuruka.
reference() {  # SCRIPT NAME
  (cd "$work/nuruka" && "$nuruka" <"$work/$1.txt" >"$work/$1.console" &&
    mv -- *.txt "$work/$1.log")
}
reference g1000000
reference 1000000d6

# round_times JSON OURS FLOOR: from hyperfine's JSON, the median wall time of
# the command OURS and of FLOOR, then their mean user+system times, in
# seconds, on one line.  The results are found by their commands.
round_times() {
  python3 - "$@" <<'PYTHON'
import json, sys
path, ours, floor = sys.argv[1:]
with open(path) as f:
  results = {result["command"]: result for result in json.load(f)["results"]}
o, f = results[ours], results[floor]
print(o["median"], f["median"], o["user"] + o["system"], f["user"] + f["system"])
PYTHON
}

# side_by_side NAME RUNS WARMUP NURUKA_COMMAND FLOOR_COMMAND [HYPERFINE_OPTION...]
# Runs both commands with hyperfine, `rounds` times, and appends to
# $work/NAME.rounds one line per round (round_times).
side_by_side() {
  local name=$1 runs=$2 warmup=$3 ours=$4 floor=$5 round json first second
  shift 5
  : >"$work/$name.rounds"
  for ((round = 1; round <= rounds; ++round)); do
    json=$work/$name.$round.json
    echo "  $name: round $round of $rounds" >&2
    # Alternate which of the two runs first, so that a machine that grows
    # busier or quieter during a round favours neither.
    if ((round % 2)); then first=$ours second=$floor
    else first=$floor second=$ours; fi
    hyperfine "$@" -w "$warmup" -r "$runs" --prepare "sh -c \"$clean\"" \
      --export-json "$json" "$first" "$second" >"$work/hyperfine.out" 2>&1 ||
      { cat "$work/hyperfine.out" >&2; exit 1; }
    round_times "$json" "$ours" "$floor" >>"$work/$name.rounds"
  done
}

echo "measuring, $rounds rounds (NURUKA_BENCH_ROUNDS) ..." >&2
# These take a tenth of a second or more, so they run through hyperfine's
# shell, whose own start-up hyperfine measures and takes off.  The script
# is piped: cat feeds it through a pipe, as another program would; the floor
# gets the same pipe.
side_by_side commands 3 1 \
  "cd '$work/nuruka' && cat '$work/commands-100000.txt' | '$nuruka' >/dev/null" \
  "cd '$work/floor' && cat '$work/commands-100000.txt' | '$floor_commands' >/dev/null"
for bulk in g1000000 1000000d6; do
  side_by_side "$bulk" 5 1 \
    "cd '$work/nuruka' && exec '$nuruka' <'$work/$bulk.txt' >/dev/null" \
    "cd '$work/floor' && exec '$floor_bulk' '$work/$bulk.log' '$work/$bulk.console' out.txt >/dev/null"
done
# Start-up takes a few milliseconds, too little to take a shell's start-up
# off precisely, so both run without a shell (hyperfine -N), in the run
# directory, with standard input and output on /dev/null: nuruka's first
# read finds the end of its input, which ends it at the same point as the
# line "e" would.
(cd "$work/startup" && side_by_side startup 40 5 "'$nuruka'" "'$floor_startup'" -N)

# Peak resident set in KB of one run: peak_rss DIR INPUT COMMAND...
peak_rss() {
  local dir=$1 input=$2
  shift 2
  eval "$clean"
  (cd "$dir" && /usr/bin/time -f %M -o "$work/rss" "$@" <"$input" >/dev/null)
  cat "$work/rss"
}
echo "  peak resident sets" >&2
rss_c10k=$(peak_rss "$work/nuruka" "$work/commands-10000.txt" "$nuruka")
rss_c100k=$(peak_rss "$work/nuruka" "$work/commands-100000.txt" "$nuruka")
rss_cfloor=$(peak_rss "$work/floor" "$work/commands-100000.txt" "$floor_commands")
rss_g100k=$(peak_rss "$work/nuruka" "$work/g100000.txt" "$nuruka")
rss_g1m=$(peak_rss "$work/nuruka" "$work/g1000000.txt" "$nuruka")
rss_gfloor=$(peak_rss "$work/floor" /dev/null "$floor_bulk" "$work/g1000000.log" "$work/g1000000.console" out.txt)
rss_d100k=$(peak_rss "$work/nuruka" "$work/100000d6.txt" "$nuruka")
rss_d1m=$(peak_rss "$work/nuruka" "$work/1000000d6.txt" "$nuruka")
rss_dfloor=$(peak_rss "$work/floor" /dev/null "$floor_bulk" "$work/1000000d6.log" "$work/1000000d6.console" out.txt)
rss_e=$(peak_rss "$work/nuruka" "$work/e.txt" "$nuruka")
rss_efloor=$(peak_rss "$work/floor" /dev/null "$floor_startup")

# The table.  Medians over the rounds: of each program's time, and of the
# rounds' ratios (each taken between two runs made side by side).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$2" '{ print $c }' "$work/$1.rounds" | median; }
ratio() {  # NAME WALL_OR_CPU: nuruka's time over the floor's, per round
  if [ "$2" = wall ]; then awk '{ print $1 / $2 }' "$work/$1.rounds" | median
  else awk '{ print $3 / $4 }' "$work/$1.rounds" | median; fi
}

row_rate() {  # NAME LABEL LINES GOAL
  local ours floor
  ours=$(column "$1" 1)
  floor=$(column "$1" 2)
  # A rate ratio is the inverse of the time ratio.
  awk -v label="$2" -v lines="$3" -v o="$ours" -v f="$floor" -v goal="$4" \
    -v w="$(ratio "$1" wall)" -v c="$(ratio "$1" cpu)" \
    'BEGIN { w = 1 / w; c = 1 / c
             printf "| %-24s | %10.0f/s | %10.0f/s | %5.2f | %5.2f | >= %-4s | %-6s |\n",
             label, lines / o, lines / f, w, c, goal, (w >= goal ? "met" : "MISSED") }'
}
row_time() {  # NAME LABEL UNIT_SCALE UNIT GOAL
  local ours floor
  ours=$(column "$1" 1)
  floor=$(column "$1" 2)
  awk -v label="$2" -v s="$3" -v u="$4" -v o="$ours" -v f="$floor" -v goal="$5" \
    -v w="$(ratio "$1" wall)" -v c="$(ratio "$1" cpu)" \
    'BEGIN { printf "| %-24s | %9.3f %-2s | %9.3f %-2s | %5.2f | %5.2f | <= %-4s | %-6s |\n",
             label, o * s, u, f * s, u, w, c, goal, (w <= goal ? "met" : "MISSED") }'
}
# Flat: ten times the work adds less than 256 KB to the peak, which is
# within what the peak varies between two runs of the same work.
row_rss() {  # LABEL SMALLER LARGER FLOOR
  awk -v label="$1" -v a="$2" -v b="$3" -v f="$4" \
    'BEGIN { printf "| %-24s | %9s KB | %12s | %9s KB | %-6s |\n", label, a,
             (b == "-" ? "-" : b " KB"), f, (b == "-" ? "-" : b - a < 256 ? "flat" : "GROWS") }'
}

echo
echo "nuruka benchmark: $(nproc) cores, $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "median of $rounds rounds; ratio: nuruka's rate over the floor's for commands, nuruka's time over the floor's otherwise;"
echo "wall: elapsed time; cpu: user+system time"
echo
echo "| figure                   |       nuruka |        floor |  wall |   cpu | goal    | result |"
echo "| ------------------------ | -----------: | -----------: | ----: | ----: | ------- | ------ |"
row_rate commands "commands, 100000 lines" 100000 0.7
row_time g1000000 "bulk g1000000" 1 "s" 3
row_time 1000000d6 "bulk 1000000d6" 1 "s" 3
row_time startup "start-up, script \"e\"" 1000 "ms" 1.5
echo
echo "| peak resident set        |       nuruka | nuruka, x10  | floor, x10   | memory |"
echo "| ------------------------ | -----------: | -----------: | -----------: | ------ |"
row_rss "commands, 10000 lines" "$rss_c10k" "$rss_c100k" "$rss_cfloor"
row_rss "bulk g100000" "$rss_g100k" "$rss_g1m" "$rss_gfloor"
row_rss "bulk 100000d6" "$rss_d100k" "$rss_d1m" "$rss_dfloor"
row_rss "start-up, script \"e\"" "$rss_e" "-" "$rss_efloor"

if [ "$in_process" = 1 ]; then
  echo
  echo "in-process, one command line through a Session (Google Benchmark):"
  "$build/session_bench" --benchmark_min_time=0.2
fi
