#!/bin/sh
# Configures and builds a tree: build.sh DIR [CMAKE OPTIONS...]
# Configures when the tree is new or when options are given (so a later -D
# takes effect); otherwise only builds.
set -eu
dir=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$root/$dir/CMakeCache.txt" ] || [ $# -gt 0 ]; then
    cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
fi
cmake --build "$root/$dir" -j "$(nproc)"
