#!/usr/bin/env bash
# Shows that two builds of nuruka (say, one by GCC and one by clang) write the
# same bytes: both play the same long script, in directories of their own,
# with the clock frozen at the same second (Debian's faketime), so both seed
# their dice alike.  Compared byte for byte: the console output and exit
# status of each run, and every file the runs leave (play logs, Locked.dat,
# memory files).
#
#   bash tools/compare_builds.sh NURUKA_A NURUKA_B
#
# The script walks every table through nuruka's own commands (every rating
# lookup, every background text, every birth of every race) and rolls dice
# with every command and mode, memory files and the scrambled log, over
# three runs: the second shows the first one's Locked.dat, the third uses
# another scramble key.  tools/test.sh runs it on its GCC and clang builds.
# Exits non-zero, naming what differs, when anything does.
set -euo pipefail

if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: $0 NURUKA_A NURUKA_B (two nuruka executables)" >&2
  exit 2
fi
command -v faketime >/dev/null || {
  echo "$0: needs faketime (Debian: apt-get install faketime)" >&2
  exit 2
}
a=$(realpath "$1")
b=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/nuruka-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The first run's script.
{
  echo co
  # Dice expressions, rating rolls, with and without criticals.
  for line in 2d6+3 d 3d10-2 10-2d6 20c10+2d6 +5 2d6+ 5c2+3 3d 0d6 d100 \
              1d1 2D6 -3d6+2d6-1 100d6 4294967297d6 r20@10c2+3 k20@11 \
              r30c3 r20+3-5 -3+5 r100@3 k0@10 r50@8c5-2 r@9 k100@12c12 x; do
    for _ in 1 2 3; do echo "$line"; done
  done
  echo  # an empty line repeats the previous one
  # Every rating lookup, and lookups that fail.
  for rating in $(seq 0 100); do
    for roll in $(seq 3 12); do echo "c${rating}d${roll}"; done
  done
  printf '%s\n' c20 cd7 c101d7 c20d2 c20d13
  # Every background text, the rolls, and lines that fail.
  for first in 1 2 3 4; do
    for second in 1 2 3 4 5 6; do
      for third in 1 2 3 4 5 6; do echo "ldc$first$second$third"; done
    done
  done
  printf '%s\n' ldc110 ldc117 ldc511 ldc1111 ldc100 ldc5 ldc \
    ld12 ld40 ld0 ld7 ldx 'ld 3'
  for _ in $(seq 10); do printf '%s\n' ld ld1 ld2 ld3 ld4 ld5 ld6; done
  # Every birth of every race, by table and value, and codes that fail.
  for race in hu el df tb rf nm rd gr dr dt rm rs cb bg lo kn lm mm rn fy \
              sd fe fl wl lv; do
    for table in '' 1 2 x; do
      for value in '' $(seq 2 13); do echo "make $race$table$value"; done
    done
  done
  printf '%s\n' 'make hu113' makeel15 'make rdx7' 'make HU17' 'make xx' \
    'make h' make
  # Growth.
  printf '%s\n' g g3 g12 g0 g-2 gx 'g 3' g100
  # Memory files: recorded, replayed, nested, missing, replaying themselves.
  printf '%s\n' 'set m1' 2d6+3 r20@10 ld5 'make el15' g2 end m1 \
    'setm2' 'k30@10' m1 end m2 m3 'set m5' m5 end m5 m-1 'set m-2' d end m-2
  # The modes: ラズモ, luck stock (and lr toggling it while co is on), and
  # at last the curse, which lasts to the end of the run.
  printf '%s\n' n l
  for _ in $(seq 40); do printf '%s\n' 2d6 r20@10 3d6 'make fy' ld4; done
  printf '%s\n' lr 2d6 lr o l na
  for _ in $(seq 40); do printf '%s\n' 2d6 4d6 k20@11 'make dr' g; done
  # Lines in CP932, as a Japanese console types them.
  printf 'あいう\n2d6　+3\nset m9\n漢字の行\nend\nm9\n' | iconv -f UTF-8 -t CP932
  echo e
} >"$work/script1"
# The second run shows the first one's scrambled log, then replays a file.
printf 'lr\nm1\nx\ne\n' >"$work/script2"
# The third, with another scramble key, ends at the end of its input.
printf 'co\n2d6+3\nldc466\nmake hu113\nr20@10\nx\n' >"$work/script3"

# play BINARY DIR: the three runs in DIR; each run's console and status go
# to DIR/../<name>.runN.
play() {
  local binary=$1 dir=$2 status
  mkdir -p "$dir"
  for run in 1 2 3; do
    status=0
    key=75
    [ "$run" = 3 ] && key=200
    (cd "$dir" && TZ=UTC NURUKA_SCRAMBLE_KEY=$key \
      faketime -f '2026-01-02 03:04:05' "$binary" \
      <"$work/script$run" >"$dir.console$run" 2>&1) || status=$?
    echo "$status" >"$dir.status$run"
  done
}

play "$a" "$work/a"
play "$b" "$work/b"

differ=0
# Both builds failing alike would prove nothing.
for run in 1 2 3; do
  [ "$(cat "$work/a.status$run")" = 0 ] || {
    echo "run $run of $1 ended with status $(cat "$work/a.status$run")" >&2
    differ=1
  }
done
[ -f "$work/a/Locked.dat" ] && [ -f "$work/a/20260102030405.txt" ] || {
  echo "$1 left no play log or no Locked.dat" >&2
  differ=1
}
for run in 1 2 3; do
  for what in console status; do
    cmp -s "$work/a.$what$run" "$work/b.$what$run" || {
      echo "run $run: the $what differs:" >&2
      cmp "$work/a.$what$run" "$work/b.$what$run" >&2 || true
      differ=1
    }
  done
done
if [ "$(cd "$work/a" && ls)" != "$(cd "$work/b" && ls)" ]; then
  echo "the runs left different files: $(cd "$work/a" && ls | tr '\n' ' ')" \
    "and $(cd "$work/b" && ls | tr '\n' ' ')" >&2
  differ=1
fi
for file in "$work"/a/*; do
  name=$(basename "$file")
  [ -f "$work/b/$name" ] || continue
  cmp -s "$file" "$work/b/$name" || {
    echo "$name differs:" >&2
    cmp "$file" "$work/b/$name" >&2 || true
    differ=1
  }
done
if [ "$differ" -ne 0 ]; then
  echo "FAILED: $1 and $2 write different bytes" >&2
  exit 1
fi
echo "same bytes: $(wc -c <"$work/a.console1") console bytes in the first" \
  "run; files $(cd "$work/a" && ls | tr '\n' ' ')"
