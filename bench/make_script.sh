#!/usr/bin/env bash
# Writes the benchmark's command script to standard output: N mixed command
# lines (100000 if no N is given), then "e".
#
# The mix is fixed: a small linear congruential generator with a fixed seed
# picks each line's kind and numbers, so every run of the benchmark, on any
# machine, feeds nuruka exactly the same bytes.  Arithmetic stays below 2^53,
# so any awk (all compute in doubles) gives the same sequence.
#
# Per 20 lines, on average: 5 dice expressions of several terms, 2 rating
# table lookups, 4 rating rolls with critical and modifiers, 2 growth rolls,
# 3 background rolls and 4 characters, the race codes taken in turn.
set -euo pipefail
count=${1:-100000}
case $count in
  '' | *[!0-9]*) echo "usage: $0 [number of command lines]" >&2; exit 2 ;;
esac

awk -v count="$count" '
function next_int(n) {  # 0 to n-1
  seed = (seed * 48271) % 2147483647
  return int(seed / 2147483647 * n)
}
function face() { return faces[1 + next_int(5)] }
BEGIN {
  seed = 20261213
  split("6 6 6 10 20", faces, " ")
  # Every race code; the first six have two template tables.
  split("hu el df tb rf nm rd gr dr dt rm rs cb bg lo kn lm mm rn fy sd fe fl wl lv", races, " ")
  split("1 2 x", tables, " ")
  race = 0
  for (i = 0; i < count; ++i) {
    k = next_int(20)
    if (k < 5) {
      form = next_int(4)
      if (form == 0) {
        print (1 + next_int(4)) "d" face() "+" (1 + next_int(4)) "d" face() "+" next_int(10)
      } else if (form == 1) {
        print (1 + next_int(3)) "d6+" (1 + next_int(3)) "d6-" (1 + next_int(2)) "d" face() "+" next_int(20)
      } else if (form == 2) {
        print "d+" next_int(101) "c" (3 + next_int(10)) "+" (1 + next_int(3)) "d6"
      } else {
        print next_int(50) "-" (1 + next_int(5)) "d" face() "+d-" (1 + next_int(2)) "d10"
      }
    } else if (k < 7) {
      print "c" next_int(101) "d" (3 + next_int(10))
    } else if (k < 11) {
      form = next_int(4)
      rating = next_int(61)
      crit = 9 + next_int(4)
      if (form == 0) {
        print "r" rating "@" crit "c" (1 + next_int(3)) "+" next_int(6)
      } else if (form == 1) {
        print "k" rating "@" crit "-" (1 + next_int(4))
      } else if (form == 2) {
        print "r" rating "@" crit "+" next_int(6) "-" next_int(4)
      } else {
        print "r" rating
      }
    } else if (k < 13) {
      print (next_int(2) == 0 ? "g" : "g" (1 + next_int(5)))
    } else if (k < 16) {
      form = next_int(8)
      if (form == 0) {
        print "ld"
      } else if (form < 7) {
        print "ld" form
      } else {
        print "ldc" (1 + next_int(4)) (1 + next_int(6)) (1 + next_int(6))
      }
    } else {
      code = races[race % 25 + 1]
      race++
      form = next_int(3)
      if (form == 0) {
        print "make " code
      } else if (form == 1) {
        print "make " code tables[1 + next_int(3)] (2 + next_int(11))
      } else {
        print "make " code "x" (2 + next_int(11))
      }
    }
  }
  print "e"
}'
