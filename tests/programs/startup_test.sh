#!/bin/bash
# Start-up of the real programs: the three failure paths and a clean run that
# ends on a real Escape key.
#   startup_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/../support/xvfb_lib.sh"
. "$(dirname "$0")/../support/program_lib.sh"
BUILD=$(cd "$1" && pwd) || exit 1
cd "$BUILD" || exit 1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"

# expect_failure PROGRAM PATTERN [ENV ARGS...]: the program, run under env with
# ENV ARGS, ends with status 1 within seconds, writes nothing on standard
# output and one line on standard error that matches PATTERN.
expect_failure() {
    local program=$1 pattern=$2 err status
    shift 2
    err=$(timeout 20 env "$@" "./$program" 2>&1 >"$WORK/out")
    status=$?
    if [ "$status" -ne 1 ]; then
        fail "$program: exit status $status, expected 1"
    elif [[ "$err" != $pattern ]]; then
        fail "$program: stderr was '$err', expected '$pattern'"
    elif [ "$(printf '%s\n' "$err" | wc -l)" -ne 1 ]; then
        fail "$program: more than one line: $err"
    elif [ -s "$WORK/out" ]; then
        fail "$program: wrote to standard output: $(head -c 80 "$WORK/out" | od -c | head -2)"
    fi
    pass "$program: $err"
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
    local program=$1 caption=$2 name
    shift 2
    launch "./$program" "$@" || return
    if [ -n "$caption" ]; then
        wait_for 10 captioned "$caption" || fail "$program: caption is $(xprop -id "$WID" WM_NAME)"
    fi
    sleep 1  # the loop runs on by itself, and a caption would have come
    name=$(xprop -id "$WID" WM_NAME)
    [ -n "$caption" ] || [[ "$name" == *"not found"* ]] || fail "$program: has a caption: $name"
    gone && fail "$program: stopped by itself"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "$program: exit status $STATUS after Escape"
    [ -s "$WORK/err" ] && fail "$program: unexpected stderr: $(cat "$WORK/err")"
    pass "$program ran and quit on Escape"
}

start_xvfb || exit 1
run_until_escape particles_windowed "Razudadad1" --ignored -x 42
run_until_escape particles_fullscreen ""
stop_xvfb

[ "$failures" -eq 0 ] && echo "all start-up checks passed"
exit "$failures"
