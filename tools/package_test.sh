#!/usr/bin/env bash
# Builds the Debian package of nuruka (cpack -G DEB), checks its description,
# installs it with dpkg, checks the copyright file and the version, plays a
# short script with nuruka and nuruka-utf8 taken from the PATH, asks
# nuruka-odds for the odds of a line, checks the play log, the scrambled log
# and the manual pages, then removes the package and checks that its files
# are gone. The package is removed again whatever happens. Needs root for
# dpkg (uses sudo otherwise); installs what it needs (Debian packages) when
# it is missing.
#
# The package is made in build-deb/, configured here without the tests and
# the room server, or in the build folder that NURUKA_PACKAGE_BUILD names:
# one configured as the package's (RelWithDebInfo, warnings as errors, no
# sanitizer), such as tools/test.sh's build-release/, whose programs are
# the same (CI passes it rather than compile them all again).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=${NURUKA_PACKAGE_BUILD:-$repo/build-deb}
started=$SECONDS

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

source tools/lib/need.sh
# dpkg-shlibdeps and file are CPack's, for the package's dependencies.
need cmake=cmake g++=g++ make=make python3=python3 \
  /usr/include/histedit.h=libedit-dev \
  dpkg-shlibdeps=dpkg-dev file=file iconv=libc-bin groff=groff-base man=man-db
source tools/lib/ccache.sh

fail() {
  echo "package test FAILED: $*" >&2
  exit 1
}

installed_status() {
  dpkg-query -W -f='${db:Status-Status}' nuruka 2>/dev/null || true
}

# Never remove a nuruka that somebody installed on purpose.
case $(installed_status) in
  ''|not-installed) ;;
  *) fail "a nuruka package is installed already; remove it first (dpkg -r nuruka)" ;;
esac

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    "${as_root[@]}" dpkg -r nuruka >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "=== package build"
if [ -z "${NURUKA_PACKAGE_BUILD:-}" ]; then
  # The package holds the console programs; the room server is not in it yet.
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNURUKA_WERROR=ON -DNURUKA_TESTS=OFF -DNURUKA_TABLE=OFF >/dev/null
else
  cache=$build/CMakeCache.txt
  grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache" &&
    grep -qx 'NURUKA_WERROR:BOOL=ON' "$cache" &&
    ! grep -qx 'NURUKA_SANITIZE:BOOL=ON' "$cache" ||
    fail "$build is not configured as the package's build"
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -f "$build"/nuruka_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/nuruka_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

[ "$(dpkg-deb -f "$deb" Package)" = nuruka ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "nuruka developers <nuruka@localhost>" ] ||
  fail "maintainer"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no libc6 dependency"
# Debian policy: a synopsis, then the long description with every line
# indented by one blank, and the synopsis said once.
description=$(dpkg-deb -f "$deb" Description)
synopsis=$(head -n 1 <<<"$description")
! tail -n +2 <<<"$description" | grep -qv '^ [^ ]' ||
  fail "long description line not indented by exactly one blank: $description"
[ "$(grep -cF "$synopsis" <<<"$description")" -eq 1 ] ||
  fail "the synopsis is repeated: $description"
files=$(dpkg-deb -c "$deb")
for f in ./usr/bin/nuruka ./usr/bin/nuruka-utf8 ./usr/bin/nuruka-odds \
         ./usr/share/man/man1/nuruka.1 ./usr/share/man/man1/nuruka-utf8.1 \
         ./usr/share/man/man1/nuruka-odds.1 ./usr/share/doc/nuruka/copyright; do
  grep -q " $f\( \|$\)" <<<"$files" || fail "$f missing from the package"
done

echo "=== install"
installed=1
"${as_root[@]}" dpkg -i "$deb" >/dev/null
[ "$(installed_status)" = installed ] || fail "dpkg -i did not install nuruka"
[ "$(command -v nuruka)" = /usr/bin/nuruka ] ||
  fail "nuruka on the PATH is $(command -v nuruka), not /usr/bin/nuruka"
[ "$(command -v nuruka-utf8)" = /usr/bin/nuruka-utf8 ] ||
  fail "nuruka-utf8 on the PATH is $(command -v nuruka-utf8)"
[ "$(command -v nuruka-odds)" = /usr/bin/nuruka-odds ] ||
  fail "nuruka-odds on the PATH is $(command -v nuruka-odds)"

grep -q '^License: Expat$' /usr/share/doc/nuruka/copyright &&
  grep -qF ' Permission is hereby granted, free of charge' /usr/share/doc/nuruka/copyright ||
  fail "/usr/share/doc/nuruka/copyright lacks the licence"
[ "$(nuruka --version)" = "nuruka $(dpkg-deb -f "$deb" Version)" ] ||
  fail "nuruka --version says $(nuruka --version)"

echo "=== play"
cd "$work"
status=0
printf 'c20d7\nldc111\n2d6+3\nco\nx\ne\n' | nuruka >console.txt || status=$?
[ $status -eq 0 ] || fail "nuruka exited with $status"
logs=([0-9]*.txt)
[ ${#logs[@]} -eq 1 ] && [[ ${logs[0]} =~ ^[0-9]{14}\.txt$ ]] ||
  fail "expected one play log YYYYMMDDhhmmss.txt, got: ${logs[*]}"
roll=$(grep -a -o '([1-6],[1-6])+3=[0-9]*' console.txt) || fail "no 2d6+3 result shown"
[[ $roll =~ ^\(([1-6]),([1-6])\)\+3=([0-9]+)$ ]] &&
  [ $((BASH_REMATCH[1] + BASH_REMATCH[2] + 3)) -eq "${BASH_REMATCH[3]}" ] ||
  fail "wrong total: $roll"
# The play log is CP932; the expected text is written here in UTF-8.
printf 'c20d7\n[7:5]\n\nldc111\n大恋愛したことがある\n2d6+3\n%s\n\nx\n\n' "$roll" |
  iconv -f UTF-8 -t CP932 >expected.txt
cmp expected.txt "${logs[0]}" || fail "play log differs from the expected one"
[ "$(stat -c %s Locked.dat)" -eq 4 ] || fail "Locked.dat should hold 4 bytes"

# The companion, from the PATH, shows the scrambled log of that run in UTF-8.
mkdir utf8 && cp Locked.dat utf8/ && cd utf8
status=0
printf 'lr\nldc111\ne\n' | nuruka-utf8 >shown.txt || status=$?
[ $status -eq 0 ] || fail "nuruka-utf8 exited with $status"
prompt='\n次の式を入力してください　終了(E)\n'
printf "ヌルカver3.00CG\n式を入力してください\n\nx\n\n\n${prompt}大恋愛したことがある${prompt}" \
  >expected.txt
cmp expected.txt shown.txt || fail "nuruka-utf8 showed something else"
rm Locked.dat
status=0
printf 'lr\n' | nuruka-utf8 >/dev/null || status=$?
[ $status -eq 1 ] || fail "nuruka-utf8 should pass status 1 through, gave $status"
cd "$work"

echo "=== odds"
# The installed nuruka-odds, from the PATH: 2d6+3 in UTF-8, every total, and
# a chart; a line without odds gives status 2.
nuruka-odds --svg odds.svg 2d6+3 >odds.txt || fail "nuruka-odds exited with $?"
grep -q '^普通のダイスの確率です' odds.txt || fail "nuruka-odds: no plain-dice note"
grep -q '^  10       16.67%   58.33%$' odds.txt || fail "nuruka-odds: no row for 10"
[ "$(grep -c '%$' odds.txt)" -eq 11 ] || fail "nuruka-odds: not 11 totals"
head -c 5 odds.svg | grep -q '<?xml' || fail "nuruka-odds wrote no chart"
status=0
nuruka-odds c20d7 >/dev/null 2>&1 || status=$?
[ $status -eq 2 ] || fail "nuruka-odds c20d7 should give status 2, gave $status"

echo "=== manual page"
page=$(man -w nuruka) || fail "man finds no nuruka page"
[ "$page" = /usr/share/man/man1/nuruka.1 ] || fail "man finds $page"
man -w nuruka-utf8 >/dev/null || fail "man finds no nuruka-utf8 page"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >man.txt 2>man.err ||
  fail "man -l failed"
[ ! -s man.err ] || fail "man -l warns: $(cat man.err)"
grep -q NURUKA_SCRAMBLE_KEY man.txt || fail "man page lacks NURUKA_SCRAMBLE_KEY"
odds_page=$(man -w nuruka-odds) || fail "man finds no nuruka-odds page"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$odds_page" >odds-man.txt 2>man.err ||
  fail "man -l nuruka-odds failed"
[ ! -s man.err ] || fail "man -l nuruka-odds warns: $(cat man.err)"
grep -q 'クリティカル' odds-man.txt || fail "nuruka-odds page lacks its Japanese terms"

echo "=== remove"
"${as_root[@]}" dpkg -r nuruka >/dev/null
installed=0
case $(installed_status) in
  ''|not-installed) ;;
  *) fail "nuruka is still $(installed_status) after dpkg -r" ;;
esac
for f in /usr/bin/nuruka /usr/bin/nuruka-utf8 /usr/bin/nuruka-odds \
         /usr/share/man/man1/nuruka.1 /usr/share/man/man1/nuruka-utf8.1 \
         /usr/share/man/man1/nuruka-odds.1 /usr/share/doc/nuruka/copyright; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after dpkg -r"
done

echo "package test passed in $((SECONDS - started)) s"
