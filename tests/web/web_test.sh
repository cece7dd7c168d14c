#!/bin/bash
# The browser page as a user meets it: built from the project's files, served
# on 127.0.0.1, opened in headless Chromium with a fake camera playing a
# picture; with the camera refused; on a machine without a camera; against the
# same page on Emscripten's GL emulation; at two device pixels to a CSS pixel,
# in a narrow window and held sideways; on an emulated phone (touch, three
# device pixels to a CSS pixel), with two cameras and with a camera held
# upright; and where it cannot start: no WebGL, no shader, opened from a
# file, a file missing on the server; the camera hidden, shown, switched and
# let go while it opens slowly, its track ended, getUserMedia throwing; then
# in Firefox ESR and WebKit
# (tests/web/drive.py).
#   web_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
[ -d "${1:-}" ] || { echo "usage: web_test.sh BUILD_DIR" >&2; exit 2; }
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The page, and beside it the reference for the picture: the same page on
# Emscripten's own GL emulation.
"$root/scripts/build-web.sh" >"$work/build.log" 2>&1 &&
    "$root/scripts/build-web.sh" --gl-emulation "$work/site/reference" >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
cp -r "$root"/dist/web/. "$work/site/"
# A server that lacks a file of the page.
mkdir -p "$work/site/nowasm"
cp "$work/site/index.html" "$work/site/particles.js" "$work/site/nowasm/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/site" "$port" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
done

failures=0
for mode in camera refused nocamera silent compare layout phone cameras lifecycle portrait nowebgl noshader fromfile nowasm; do
    echo "== $mode"
    mkdir -p "$work/$mode"
    url="http://127.0.0.1:$port/"
    [ "$mode" = nowasm ] && url="${url}nowasm/"
    [ "$mode" = fromfile ] && url="file://$work/site/index.html"
    timeout 180 python3 "$root/tests/web/drive.py" "$url" "$mode" "$work" || failures=$((failures + 1))
done
# Firefox ESR and WebKit (WebKitGTK's MiniBrowser), headful on an Xvfb of
# their own (Firefox's headless mode has no WebGL; MiniBrowser has none).
. "$root/tests/support/xvfb_lib.sh"
for browser in firefox webkit; do
    echo "== $browser"
    if XVFB_SCREEN=1024x768x24 start_xvfb; then
        mkdir -p "$work/$browser"
        timeout 180 python3 "$root/tests/web/drive.py" "http://127.0.0.1:$port/" "$browser" "$work" ||
            failures=$((failures + 1))
        stop_xvfb
    else
        failures=$((failures + 1))
    fi
done
# What a visit loads, against the budget the page keeps; the icons come only
# when the page is installed.
page_bytes=0
listing=""
for f in index.html input.js manifest.webmanifest particles.js particles.wasm; do
    size=$(stat -c %s "$root/dist/web/$f")
    page_bytes=$((page_bytes + size))
    listing="$listing$f $size B, "
done
echo "page files: ${listing}in all $page_bytes B; icons $(du -cb "$root"/dist/web/icons/*.png | tail -1 | cut -f1) B"
if [ "$page_bytes" -ge 285000 ]; then
    echo "FAIL: the page loads $page_bytes bytes, over its 285,000"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "all browser checks passed"
exit "$failures"
