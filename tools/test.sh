#!/usr/bin/env bash
# Builds nuruka and runs every test: once in a normal build with warnings as
# errors, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# Installs what it needs (Debian packages) when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
[ -e /usr/include/histedit.h ] || need+=(libedit-dev)
command -v faketime >/dev/null || need+=(faketime)
[ -e /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi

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
