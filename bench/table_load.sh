#!/usr/bin/env bash
# The room server under load: builds nuruka-table and bench/table_load in
# build-table-bench/ (RelWithDebInfo), starts the server on a temporary
# data folder, and prints what bench/RESULTS.md tabulates:
#   1. 200 rooms x 5 members connected: the server's memory;
#   2. each member sending a line every 2 s (500 lines/s) for
#      TABLE_LOAD_SECONDS: latency until the last member of the room has
#      the event, CPU, peak memory;
#   3. the rate stepped up, TABLE_LOAD_STEP_SECONDS each, to find the
#      highest whose p99 stays under 100 ms;
# in these setups (TABLE_LOAD_MODES, comma-separated, all by default):
#   sqlite     one process on SQLite;
#   broadcast  one process in --bench-broadcast-only (no dice, no store),
#              to show what the rolls and the commits cost;
#   pg1        one process on PostgreSQL;
#   pg2        two processes on one PostgreSQL database, the members of
#              each room spread over both (table_load connects member i to
#              process i mod 2 itself: no proxy in between);
#   failover   pg2 at TABLE_LOAD_FAILOVER_RATE lines/s (500; 100 with
#              synchronous_commit on) for TABLE_LOAD_FAILOVER_SECONDS, the
#              first process killed with SIGKILL TABLE_LOAD_KILL_AT seconds
#              in; its members come back to the other with `after`.
# PostgreSQL is Debian's newest under /usr/lib/postgresql, a server of the
# bench's own in a temporary folder (owned by `nobody` when run as root),
# on a Unix socket only, stopped at exit.  It runs as a production server
# would: fsync on, synchronous_commit on (TABLE_LOAD_PG_SYNC=off runs the
# pg modes with synchronous_commit=off instead, labelled so).  Its steps
# are TABLE_LOAD_PG_RATES (100 to 400 with synchronous_commit on, else
# TABLE_LOAD_RATES).
# Not a test: it fails nothing.
#
#   bash bench/table_load.sh
#   TABLE_LOAD_MODES=pg2,failover TABLE_LOAD_SECONDS=60 \
#     TABLE_LOAD_RATES=1000,2000,3000 bash bench/table_load.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${TABLE_LOAD_BUILD:-$repo/build-table-bench}
seconds=${TABLE_LOAD_SECONDS:-30}
step_seconds=${TABLE_LOAD_STEP_SECONDS:-10}
rates=${TABLE_LOAD_RATES:-1000,2000,3000,4000,5000,6000,8000}
modes=${TABLE_LOAD_MODES:-sqlite,broadcast,pg1,pg2,failover}
failover_seconds=${TABLE_LOAD_FAILOVER_SECONDS:-30}
kill_at=${TABLE_LOAD_KILL_AT:-10}
pg_sync=${TABLE_LOAD_PG_SYNC:-on}
# With each line its own synchronous commit, PostgreSQL on one disk holds
# a few hundred lines a second: its steps and its failover load are lower.
if [ "$pg_sync" = on ]; then
  pg_rates=${TABLE_LOAD_PG_RATES:-100,150,200,300,400}
  failover_rate=${TABLE_LOAD_FAILOVER_RATE:-100}
else
  pg_rates=${TABLE_LOAD_PG_RATES:-$rates}
  failover_rate=${TABLE_LOAD_FAILOVER_RATE:-500}
fi
jobs=${TABLE_LOAD_JOBS:-2}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo/bench" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNURUKA_TABLE=ON >/dev/null
fi
cmake --build "$build" -j "$jobs" --target nuruka-table table_load >/dev/null
server_bin=$build/nuruka/nuruka-table
load_bin=$build/table_load

tmp=$(mktemp -d)
pids=()
pg_dir=
pg_bin=
as_pg=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; { wait "$p"; } 2>/dev/null || true; done
  if [ -n "$pg_dir" ]; then
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

has() { case ",$modes," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }

# PostgreSQL of the bench's own, started once; sets pg_dir and pg_bin.
start_postgres() {
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
  pg_dir=$(mktemp -d /tmp/nuruka-bench-pg-XXXXXX)
  if [ "$(id -u)" = 0 ]; then
    chown nobody: "$pg_dir"
    as_pg=(runuser -u nobody --)
  fi
  (cd "$pg_dir" && "${as_pg[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres \
    -A trust -E UTF8 --locale=C >"$pg_dir/setup.log" 2>&1)
  (cd "$pg_dir" && "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" \
    -l "$pg_dir/server.log" -w -t 60 \
    -o "-k '$pg_dir' -c listen_addresses='' -c fsync=on -c synchronous_commit=$pg_sync" \
    start >>"$pg_dir/setup.log" 2>&1)
  echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}'):" \
    "fsync=on, synchronous_commit=$pg_sync"
}

# A fresh database's URI for --database.
# A fresh database; sets db to its URI for --database.
databases=0
new_database() {
  databases=$((databases + 1))
  "$pg_bin/createdb" -h "$pg_dir" -U postgres "bench_$databases"
  db="postgresql:///bench_$databases?host=$pg_dir&user=postgres"
}

# Starts a server with "$@" on the folder $1 (kept if it exists: the server
# key); appends its pid to pids and its port to ports.
start() {
  local data=$1
  shift
  mkdir -p "$data"
  rm -f "$data.out"
  "$server_bin" --data "$data" --listen 127.0.0.1:0 --max-rooms 100000 \
    --max-lines 100000 "$@" >"$data.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q listening "$data.out" 2>/dev/null && break
    sleep 0.1
  done
  ports+=($(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$data.out"))
}

stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; { wait "$p"; } 2>/dev/null || true; done
  pids=()
  ports=()
  rm -rf "$tmp"/*
}

join() { local IFS=,; echo "$*"; }

load() {
  "$load_bin" --ports "$(join "${ports[@]}")" --pids "$(join "${pids[@]}")" \
    --rooms 200 --members 5 "$@"
}

# The 500 lines/s run and the steps against what runs now.
measure() {
  echo "== nuruka-table ($1), 200 rooms x 5 members, $(nproc) cores," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  load --rates 500 --seconds "$seconds"
  echo "-- stepped up, ${step_seconds} s each (load average at the start" \
    "$(cut -d' ' -f1-3 /proc/loadavg))"
  load --rates "$2" --seconds "$step_seconds" | tail -n +3
  echo "   load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_all
}

# Two processes on one new database, signing with one key.
start_two() {
  new_database
  start "$tmp/a" --database "$db"
  mkdir -p "$tmp/b"
  cp "$tmp/a/server-key" "$tmp/b/server-key"
  start "$tmp/b" --database "$db"
}

ports=()
pg_label="PostgreSQL, synchronous_commit=$pg_sync"
if has sqlite; then start "$tmp/a"; measure "one process, SQLite" "$rates"; fi
if has broadcast; then
  start "$tmp/a" --bench-broadcast-only
  measure "one process, broadcast only" "$rates"
fi
if has pg1 || has pg2 || has failover; then start_postgres; fi
if has pg1; then
  new_database
  start "$tmp/a" --database "$db"
  measure "one process, $pg_label" "$pg_rates"
fi
if has pg2; then
  start_two
  measure "two processes, $pg_label" "$pg_rates"
fi
if has failover; then
  start_two
  echo "== failover: two processes, $pg_label, $failover_rate lines/s for" \
    "${failover_seconds} s, the first killed (-9) at ${kill_at} s; load average" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  load --rates "$failover_rate" --seconds "$failover_seconds" --kill 0 --kill-at "$kill_at"
  echo "   load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_all
fi
