#!/bin/bash
# The ways a user starts the programs: the installed launchers and
# scripts/run.sh. Each is started from a folder of the user's own with a
# relative file name in PARTICLES_VIDEO_SOURCE; it must find its sprite, play
# that file, and quit cleanly on Escape.
#   install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/xvfb_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
for f in bin/particles_windowed bin/particles_fullscreen libexec/particles/particles_windowed \
         libexec/particles/particles_fullscreen share/particles/Data/Particle.bmp; do
    [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done

# The user's folder: a picture, and no sprite.
mkdir "$work/user"
"$build/tests/make_picture" red "$work/user/picture.png" || exit 1
cd "$work/user" || exit 1
export PARTICLES_VIDEO_SOURCE="filesrc location=picture.png ! pngdec ! imagefreeze is-live=true"

# check_start NAME COMMAND...: starts COMMAND here; its window must appear, and
# after Escape it must have said nothing at all.
check_start() {
    local name=$1 pid wid status=1
    shift
    "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    if [ -z "$wid" ]; then
        fail "$name: no window"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return
    fi
    sleep 1
    xdotool mousemove --window "$wid" 320 240 key Escape
    wait "$pid"
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$name: status $status after Escape"
    elif [ -s "$work/out" ]; then
        fail "$name printed: $(cat "$work/out")"
    elif [ -s "$work/err" ]; then
        fail "$name: $(cat "$work/err")"
    else
        echo "ok: $name, started in the user's folder, finds its sprite and plays picture.png"
    fi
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
