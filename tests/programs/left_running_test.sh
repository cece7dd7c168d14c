#!/bin/bash
# A screen left running: in full screen the pointer hides after 3 s without
# motion and shows again when the mouse moves (the cursor image the X server
# reports); the windowed program leaves it alone; and while either program
# runs the X server's screen saver does not blank the screen, which it does
# once the program has ended. On whichever SDL library the programs run.
#   left_running_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/../support/e2e_lib.sh" "$1"
start_xvfb || exit 1
unset FAKE_CAMERAS GST_PLUGIN_PATH
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=black"
pointer_is() { [ "$(probe pointer 0)" = "$1" ]; }
saver_is() { [ "$(probe screensaver 0)" = "$1" ]; }

# The server blanks after 2 s without input: the programs must keep it from that.
probe blankafter 2
# Each wait for the pointer is also longer than that without input.
for program in particles_fullscreen particles_windowed; do
    start "$program" || continue
    xdotool mousemove_relative 3 3
    wait_for 2 pointer_is shown || fail "$program: no pointer after a motion"
    moved=$(date +%s%N)
    if [ "$program" = particles_fullscreen ]; then
        wait_for 8 pointer_is hidden || fail "$program: the pointer still shows after 8 s without motion"
        still=$((($(date +%s%N) - moved) / 1000000))
        [ "$still" -ge 2900 ] || fail "$program: the pointer hid after only $still ms"
    else
        sleep 3.5
        still=$((($(date +%s%N) - moved) / 1000000))
        pointer_is shown || fail "$program: the windowed program hid the pointer"
    fi
    saver_is off || fail "$program: the screen blanked while the program ran ($(probe screensaver 0))"
    if [ "$program" = particles_fullscreen ]; then
        xdotool mousemove_relative 5 5
        wait_for 2 pointer_is shown || fail "$program: the pointer does not come back when the mouse moves"
        pass "$program: the pointer hides $still ms after the last motion and shows again on motion"
    else
        pass "$program: the pointer stays (a window shares the screen)"
    fi
    finish escape
    [ "$STATUS" -eq 0 ] || fail "$program: status $STATUS after Escape"
    wait_for 6 saver_is on || fail "$program: the screen does not blank even without the program"
    pass "$program: the screen did not blank in $still ms without input while it ran, and does once it has ended"
    xdotool mousemove 5 5  # wakes the screen for the next program
done

stop_xvfb
[ "$failures" -eq 0 ] && echo "all checks of a screen left running passed"
exit "$failures"
