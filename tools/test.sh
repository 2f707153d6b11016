#!/usr/bin/env bash
# Builds nuruka and runs every test: once in a normal build with warnings as
# errors, once under AddressSanitizer and UndefinedBehaviorSanitizer, and
# once built by clang; then checks that the GCC and clang builds write the
# same bytes (tools/compare_builds.sh), and tests the browser page in
# headless Chromium against the release build (tools/web_test.sh).
# Installs what it needs (Debian packages) when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/need.sh

need cmake=cmake g++=g++ clang++=clang make=make python3=python3 \
  /usr/include/histedit.h=libedit-dev faketime=faketime \
  /usr/include/gtest/gtest.h=libgtest-dev \
  dpkg:libboost1.81-dev=libboost1.81-dev \
  dpkg:libboost-json1.81-dev=libboost-json1.81-dev \
  /usr/include/sqlite3.h=libsqlite3-dev /usr/include/sodium.h=libsodium-dev \
  /usr/include/postgresql/libpq-fe.h=libpq-dev \
  "/usr/lib/postgresql/*/bin/initdb=postgresql"
source tools/lib/ccache.sh
source tools/lib/step.sh

jobs=$(nproc 2>/dev/null || echo 2)
for config in release asan clang; do
  case $config in
    release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNURUKA_WERROR=ON) ;;
    asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DNURUKA_WERROR=ON -DNURUKA_SANITIZE=ON) ;;
    clang)   flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNURUKA_WERROR=ON
                    -DCMAKE_CXX_COMPILER=clang++) ;;
  esac
  flags+=(-DNURUKA_TABLE=ON)  # the room server and its tests too
  echo "=== $config build"
  cmake -S . -B "build-$config" "${flags[@]}" >/dev/null
  step "$config build" cmake --build "build-$config" -j "$jobs"
  echo "=== $config tests"
  step "$config tests" \
    ctest --test-dir "build-$config" --output-on-failure -j "$jobs"
done

echo "=== GCC and clang builds write the same bytes"
step "the comparison" \
  bash tools/compare_builds.sh build-release/nuruka build-clang/nuruka

echo "=== the browser page"
step "the browser page" \
  env NURUKA_BINARY="$PWD/build-release/nuruka" bash tools/web_test.sh
