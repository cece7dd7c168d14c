#!/bin/sh
# Installs what is missing, builds, and starts the windowed program.
#   scripts/run.sh              the windowed program
#   scripts/run.sh fullscreen   the full-screen program
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" build >/dev/null

program=particles_windowed
[ "${1:-}" = "fullscreen" ] && program=particles_fullscreen
# The programs read Data/Particle.bmp relative to their working directory.
cd "$root/build"
exec "./$program"
