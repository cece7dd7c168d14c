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
# The sprite comes from the project; the working directory stays the user's,
# so relative file names in PARTICLES_VIDEO_SOURCE mean what they say.
PARTICLES_DATA_DIR="$root"
export PARTICLES_DATA_DIR
exec "$root/build/$program"
