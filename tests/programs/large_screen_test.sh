#!/bin/bash
# Both programs on a screen larger than their 640 by 480 picture: the
# full-screen program shows the whole picture centred, exactly as the window
# shows it, on either SDL library.
#   large_screen_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/../support/e2e_lib.sh" "$1"
XVFB_SCREEN=1920x1080x24 start_xvfb || exit 1
unset FAKE_CAMERAS GST_PLUGIN_PATH
# A black picture keeps the grid flat, so its outline is sharp.
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=black"

if start particles_windowed; then
    still_until 10 settled || fail "windowed: the picture does not hold still"
    stats
    window_box="$LEFT $TOP $RIGHT $BOTTOM"
    finish escape
    # The grid with its margins lies inside the window.
    if [ "$LEFT" -gt 20 ] && [ "$TOP" -gt 20 ] && [ "$RIGHT" -lt 620 ] && [ "$BOTTOM" -lt 460 ] &&
        [ $((RIGHT - LEFT)) -gt 300 ]; then
        pass "windowed: the whole grid inside the window ($window_box)"
    else
        fail "windowed: grid at $window_box"
    fi
fi

if start particles_fullscreen; then
    still_until 10 settled || fail "full-screen: the picture does not hold still"
    stats
    finish escape
    # Relative to a 640 by 480 area in the middle of the screen.
    x0=$(((WIDTH - 640) / 2)) y0=$(((HEIGHT - 480) / 2))
    full_box="$((LEFT - x0)) $((TOP - y0)) $((RIGHT - x0)) $((BOTTOM - y0))"
    same=1
    read -r -a a <<<"$window_box"
    read -r -a b <<<"$full_box"
    for i in 0 1 2 3; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le 2 ] || same=0
    done
    if [ "$same" -eq 1 ]; then
        pass "full-screen on ${WIDTH}x$HEIGHT: the whole picture, centred ($full_box)"
    else
        fail "full-screen on ${WIDTH}x$HEIGHT: grid at $full_box from the centre area, the window shows $window_box"
        probe shot "$LOOK" "$BUILD/large-screen-failure.png"
    fi
fi

stop_xvfb
[ "$failures" -eq 0 ] && echo "all large-screen checks passed"
exit "$failures"
