#!/bin/bash
# Installs into a temporary prefix and starts the installed program from
# another working directory: it must find its sprite and quit cleanly.
#   install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
. "$(dirname "$0")/xvfb_lib.sh"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
for f in bin/particles_windowed bin/particles_fullscreen libexec/particles/particles_windowed \
         libexec/particles/particles_fullscreen share/particles/Data/Particle.bmp; do
    [ -e "$prefix/$f" ] || { echo "FAIL: $f not installed" >&2; exit 1; }
done

start_xvfb || exit 1
cd /
PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true" "$prefix/bin/particles_windowed" >"$prefix/out" 2>"$prefix/err" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
status=1
if [ -n "$wid" ]; then
    sleep 0.5
    xdotool mousemove --window "$wid" 320 240 key Escape
    wait "$pid"
    status=$?
else
    kill "$pid"
fi
stop_xvfb

failed=0
[ "$status" -eq 0 ] || { echo "FAIL: installed program: no window or status $status" >&2; failed=1; }
[ -s "$prefix/out" ] && { echo "FAIL: installed program printed: $(cat "$prefix/out")" >&2; failed=1; }
[ -s "$prefix/err" ] && { echo "FAIL: installed program: $(cat "$prefix/err")" >&2; failed=1; }
[ "$failed" -eq 0 ] && echo "ok: the installed program finds its sprite from / and quits with 0"
exit "$failed"
