#!/bin/bash
# The ways a user starts the programs: the installed launchers and
# scripts/run.sh. Each is started from a folder of the user's own with a
# relative file name in PARTICLES_VIDEO_SOURCE; it must find its sprite, play
# that file, and quit cleanly on Escape.
#   install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/support/xvfb_lib.sh"
. "$root/tests/support/program_lib.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
prefix="$WORK/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
for f in bin/particles_windowed bin/particles_fullscreen libexec/particles/particles_windowed \
         libexec/particles/particles_fullscreen share/particles/Data/Particle.bmp; do
    [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done

# The user's folder: a picture, and no sprite.
mkdir "$WORK/user"
"$build/tests/make_picture" red "$WORK/user/picture.png" || exit 1
cd "$WORK/user" || exit 1
export PARTICLES_VIDEO_SOURCE="filesrc location=picture.png ! pngdec ! imagefreeze is-live=true"

# check_start NAME COMMAND...: starts COMMAND here; its window must appear, and
# after Escape it must have said nothing at all.
check_start() {
    local name=$1
    shift
    launch "$@" || return
    sleep 1  # time for the picture file to fail, were it not found
    finish escape
    if [ "$STATUS" -ne 0 ]; then
        fail "$name: status $STATUS after Escape"
    elif [ -s "$WORK/out" ]; then
        fail "$name printed: $(cat "$WORK/out")"
    elif [ -s "$WORK/err" ]; then
        fail "$name: $(cat "$WORK/err")"
    fi
    pass "$name, started in the user's folder, finds its sprite and plays picture.png"
}

start_xvfb || exit 1
check_start "installed particles_windowed" "$prefix/bin/particles_windowed"
check_start "installed particles_fullscreen" "$prefix/bin/particles_fullscreen"
# scripts/run.sh builds the tree build/ of the project; only that tree can be checked here.
if [ "$build" = "$root/build" ]; then
    check_start "scripts/run.sh" "$root/scripts/run.sh"
else
    echo "not checked: scripts/run.sh (this build tree is not $root/build)"
fi
stop_xvfb

[ "$failures" -eq 0 ] && echo "all launcher checks passed"
exit "$failures"
