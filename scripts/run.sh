#!/bin/sh
# Installs what building and running need, builds the programs, and starts
# the windowed one.
#   scripts/run.sh              the windowed program
#   scripts/run.sh fullscreen   the full-screen program
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/lib/deps.sh" run

# A new tree leaves the tests and benchmarks out, so that running needs none
# of their packages; scripts/test.sh switches them on in the same tree.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build" -DBUILD_TESTING=OFF -DPARTICLES_BENCH=OFF >/dev/null
fi
cmake --build "$root/build" -j "$(nproc)" --target particles_windowed particles_fullscreen sprite_data >/dev/null

program=particles_windowed
[ "${1:-}" = "fullscreen" ] && program=particles_fullscreen
# The sprite comes from the project; the working directory stays the user's,
# so relative file names in PARTICLES_VIDEO_SOURCE mean what they say.
PARTICLES_DATA_DIR="$root"
export PARTICLES_DATA_DIR
exec "$root/build/$program"
