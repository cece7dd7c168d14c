#!/bin/bash
# Start-up of the real programs: the three failure paths and a clean run that
# ends on a real Escape key.
#   startup_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/xvfb_lib.sh"
cd "$1" || exit 1
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_failure PROGRAM PREFIX: exit status 1 and one line on stderr, PREFIX
# followed by SDL's own text.
expect_failure() {
    local program=$1 prefix=$2 err status
    err=$(timeout 20 "./$program" 2>&1 >/dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "$program: exit status $status, expected 1"
    case "$err" in
        "$prefix"?*) ;;
        *) fail "$program: stderr was '$err', expected '$prefix' and SDL's text" ;;
    esac
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$program: more than one line: $err"
    echo "ok: $program: $err"
}

for program in particles_windowed particles_fullscreen; do
    SDL_VIDEODRIVER=nonexistent expect_failure "$program" "Video initialization failed: "
done

# A server without GLX has no visual for an OpenGL display.
start_xvfb -extension GLX || exit 1
for program in particles_windowed particles_fullscreen; do
    expect_failure "$program" "Video mode set failed: "
done
stop_xvfb

# run_until_escape PROGRAM CAPTION [ARGS...]: the window maps, the program keeps
# running, and a real Escape key ends it with status 0.
run_until_escape() {
    local program=$1 caption=$2 pid wid status name
    shift 2
    "./$program" "$@" >/dev/null 2>"$program.err" &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    if [ -z "$wid" ]; then
        fail "$program: no window appeared"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return
    fi
    name=$(xprop -id "$wid" WM_NAME)
    case "$caption" in
        "") [[ "$name" == *"not found"* ]] || fail "$program: has a caption: $name" ;;
        *) [ "$name" = "WM_NAME(STRING) = \"$caption\"" ] || fail "$program: caption is $name" ;;
    esac
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "$program: stopped by itself"
    # Without a window manager keys go to the window under the pointer.
    xdotool mousemove --window "$wid" 320 240 key Escape
    timeout 10 tail --pid="$pid" -f /dev/null
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] || fail "$program: exit status $status after Escape"
    [ -s "$program.err" ] && fail "$program: unexpected stderr: $(cat "$program.err")"
    rm -f "$program.err"
    echo "ok: $program ran and quit on Escape"
}

start_xvfb || exit 1
run_until_escape particles_windowed "Razudadad1" --ignored -x 42
run_until_escape particles_fullscreen ""
stop_xvfb

[ "$failures" -eq 0 ] && echo "all start-up checks passed"
exit "$failures"
