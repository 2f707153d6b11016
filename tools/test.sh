#!/usr/bin/env bash
# Builds nuruka and runs every test: once in a normal build with warnings as
# errors, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# Installs what it needs (Debian packages) when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/lib/need.sh
need cmake=cmake g++=g++ make=make python3=python3 faketime=faketime \
  /usr/include/gtest/gtest.h=libgtest-dev

jobs=$(nproc 2>/dev/null || echo 2)
for config in release asan; do
  case $config in
    release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNURUKA_WERROR=ON) ;;
    asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DNURUKA_WERROR=ON -DNURUKA_SANITIZE=ON) ;;
  esac
  echo "=== $config build"
  cmake -S . -B "build-$config" "${flags[@]}" >/dev/null
  cmake --build "build-$config" -j "$jobs"
  echo "=== $config tests"
  ctest --test-dir "build-$config" --output-on-failure -j "$jobs"
done
