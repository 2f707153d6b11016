#!/usr/bin/env bash
# The room server under load: builds nuruka-table and bench/table_load in
# build-table-bench/ (RelWithDebInfo), starts the server on a temporary
# data folder, and prints what bench/RESULTS.md tabulates:
#   1. 200 rooms x 5 members connected: the server's memory;
#   2. each member sending a line every 2 s (500 lines/s) for 60 s:
#      latency until the last member of the room has the event, CPU, peak
#      memory;
#   3. the rate stepped up, TABLE_LOAD_STEP_SECONDS each, to find the
#      highest whose p99 stays under 100 ms;
# then 1 to 3 again against --bench-broadcast-only (no dice, no store), to
# show what the rolls and the commits cost.  Not a test: it fails nothing.
#
#   bash bench/table_load.sh
#   TABLE_LOAD_SECONDS=60 TABLE_LOAD_STEP_SECONDS=10 \
#     TABLE_LOAD_RATES=1000,2000,4000,6000,8000 bash bench/table_load.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${TABLE_LOAD_BUILD:-$repo/build-table-bench}
seconds=${TABLE_LOAD_SECONDS:-60}
step_seconds=${TABLE_LOAD_STEP_SECONDS:-10}
rates=${TABLE_LOAD_RATES:-1000,2000,3000,4000,5000,6000,8000}
jobs=${TABLE_LOAD_JOBS:-2}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNURUKA_TABLE=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target nuruka-table table_load >/dev/null
server_bin=$build/nuruka/nuruka-table
load_bin=$build/table_load

tmp=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Starts the server with "$@" on a fresh folder; sets pid and port.
start() {
  rm -rf "$tmp/data" "$tmp/out"
  "$server_bin" --data "$tmp/data" --listen 127.0.0.1:0 --max-rooms 100000 \
    --max-lines 100000 "$@" >"$tmp/out" 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do
    grep -q listening "$tmp/out" 2>/dev/null && break
    sleep 0.1
  done
  port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$tmp/out")
}

stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

for mode in full broadcast-only; do
  if [ "$mode" = full ]; then start; else start --bench-broadcast-only; fi
  echo "== nuruka-table ($mode), 200 rooms x 5 members, $(nproc) cores"
  "$load_bin" --port "$port" --pid "$pid" --rooms 200 --members 5 \
    --rates 500 --seconds "$seconds"
  echo "-- stepped up, ${step_seconds} s each"
  "$load_bin" --port "$port" --pid "$pid" --rooms 200 --members 5 \
    --rates "$rates" --seconds "$step_seconds" | tail -n +3
  stop
done
