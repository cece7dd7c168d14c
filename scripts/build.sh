#!/bin/sh
# Configures (once) and builds a tree: build.sh DIR [CMAKE OPTIONS...]
set -eu
dir=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
fi
cmake --build "$root/$dir" -j "$(nproc)"
