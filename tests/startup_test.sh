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

# expect_failure PROGRAM PATTERN [ENV ARGS...]: the program, run under env with
# ENV ARGS, ends with status 1 within seconds, writes nothing on standard
# output and one line on standard error that matches PATTERN.
expect_failure() {
    local program=$1 pattern=$2 err status
    shift 2
    err=$(timeout 20 env "$@" "./$program" 2>&1 >"$program.out")
    status=$?
    if [ "$status" -ne 1 ]; then
        fail "$program: exit status $status, expected 1"
    elif [[ "$err" != $pattern ]]; then
        fail "$program: stderr was '$err', expected '$pattern'"
    elif [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ]; then
        fail "$program: more than one line: $err"
    elif [ -s "$program.out" ]; then
        fail "$program: wrote to standard output: $(head -c 80 "$program.out" | od -c | head -2)"
    else
        echo "ok: $program: $err"
    fi
    rm -f "$program.out"
}

for program in particles_windowed particles_fullscreen; do
    # A driver the user chose is kept, and SDL's own text reports it.
    expect_failure "$program" "Video initialization failed: ?*" SDL_VIDEODRIVER=nonexistent
    # No display (an SSH session, a service): say so, instead of SDL's
    # text-mode or off-screen fallbacks.
    expect_failure "$program" \
        "Video initialization failed: there is no display to open (DISPLAY is not set)" \
        -u DISPLAY -u SDL_VIDEODRIVER
    expect_failure "$program" 'Video initialization failed: cannot open the display ":87"' \
        -u SDL_VIDEODRIVER DISPLAY=:87
done

# A server without GLX has no visual for an OpenGL display.
start_xvfb -extension GLX || exit 1
for program in particles_windowed particles_fullscreen; do
    expect_failure "$program" "Video mode set failed: ?*"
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
