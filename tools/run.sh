#!/usr/bin/env bash
# Builds nuruka and starts it in the directory this was called from, which is
# where it writes its play log.  Installs the build tools when missing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${need[@]}"
fi
cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" -j "$(nproc 2>/dev/null || echo 2)" --target nuruka >/dev/null
exec "$repo/build/nuruka"
