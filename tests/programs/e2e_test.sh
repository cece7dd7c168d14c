#!/bin/bash
# The real programs as a user meets them: window, picture, keys, drags, quitting,
# and start-up troubles. Each run has its own Xvfb.
#   e2e_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/../support/e2e_lib.sh" "$1"
start_xvfb || exit 1
unset FAKE_CAMERAS GST_PLUGIN_PATH

# --- The window and an upright picture ---------------------------------------
# Bright cells rise toward the viewer: their sprites are drawn larger and
# farther out, so the bright corner of the picture lights more of the screen.
export PARTICLES_VIDEO_SOURCE
PARTICLES_VIDEO_SOURCE=$(still_picture top-right)
if start particles_windowed; then
    wait_for 10 captioned Razudadad1 || fail "windowed caption: $(xprop -id "$WID" WM_NAME)"
    still_until 10 top_right_raised ||
        fail "windowed, top-right source: $LIT lit, top-right $TR, top-left $TL"
    pass "windowed: caption, grid ($LIT lit), top-right source raises the top right ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "windowed: status $STATUS after Escape"
    [ -s "$WORK/err" ] && fail "windowed: stderr: $(cat "$WORK/err")"
fi

PARTICLES_VIDEO_SOURCE=$(still_picture top-left)
if start particles_windowed; then
    still_until 10 top_left_raised || fail "top-left source: top-left $TL lit, top-right $TR"
    pass "top-left source raises the top left ($TL vs $TR)"
    finish close
    [ "$STATUS" -eq 0 ] || fail "status $STATUS after a window-close request"
    pass "a window-close request ends the program with status 0"
fi

if start particles_fullscreen; then
    name=$(xprop -id "$WID" WM_NAME)
    [[ "$name" == *"not found"* ]] || fail "full-screen has a caption: $name"
    still_until 10 top_left_raised || fail "full-screen, top-left source: $LIT lit, $TL vs $TR"
    pass "full-screen: no caption, grid ($LIT lit), upright"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "full-screen: status $STATUS after Escape"
fi

# The README's screenshot: colour bars, turned a little to show the relief.
PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=smpte"
if start particles_windowed; then
    xdotool mousedown 1
    for _ in 1 2; do xdotool mousemove_relative -- 2 -3; done
    xdotool mouseup 1
    sleep 3  # for the look of the picture only: the spin dies down
    probe shot "$LOOK" "$BUILD/screenshot.png" || fail "no screenshot"
    finish escape
    pass "screenshot in $BUILD/screenshot.png"
fi

# --- Keys ------------------------------------------------------------------------
palette_sprites() { stats && [ "$RED" -gt 0 ] && [ "$GREEN" -gt $((RED / 3)) ]; }

PARTICLES_VIDEO_SOURCE=$(still_picture red)
if start particles_windowed; then
    wait_for 5 moving || fail "sprites do not twinkle"
    key Return
    wait_for 5 settled || fail "Return did not stop the twinkling"
    key Return
    wait_for 5 moving || fail "a second Return did not resume the twinkling"
    pass "Return stops the twinkling and a second Return resumes it"

    palette_sprites || fail "palette colours at start look wrong (r $RED g $GREEN b $BLUE)"
    key space
    wait_for 5 red_sprites || fail "Space: a red source should give red sprites (r $RED g $GREEN b $BLUE)"
    key space
    wait_for 5 palette_sprites || fail "second Space: palette not back (r $RED g $GREEN b $BLUE)"
    pass "Space shows the camera colours and a second Space the palette"
    finish escape
fi

# --- Drags -----------------------------------------------------------------------
spin_slowed() { late=$(motion 100) && [ "$late" -lt $((early / 4)) ]; }

PARTICLES_VIDEO_SOURCE=$(still_picture red)
if start particles_windowed; then
    still_until 5 settled || fail "the picture does not hold still"
    xdotool mousedown 1
    for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- 0 8; done
    xdotool mouseup 1
    early=$(motion 100)
    [ "$early" -gt 0 ] || fail "the grid does not turn after a left drag"
    wait_for 10 spin_slowed || fail "the spin does not slow down ($early, then $late)"
    pass "a left drag turns the grid; it keeps turning after release and slows ($early, then $late)"
    finish escape
fi

nearer() { stats && [ "$LIT" -gt $((before * 115 / 100)) ]; }

if start particles_windowed; then
    still_until 5 settled || fail "the picture does not hold still"
    stats
    before=$LIT
    xdotool mousedown 3
    for _ in 1 2 3 4 5; do xdotool mousemove_relative -- 0 10; done
    xdotool mouseup 3
    wait_for 5 nearer || fail "a right drag down did not bring the grid nearer ($before, then $LIT)"
    pass "a right drag downward brings the grid nearer ($before, then $LIT lit pixels)"
    finish escape
fi

# --- Escape, many times -----------------------------------------------------------
PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"
end_runs 20 escape start particles_windowed

# --- The sprite file --------------------------------------------------------------
lit() { stats && [ "$LIT" -gt 0 ]; }

mkdir -p "$WORK/empty" "$WORK/v5/Data"
if start particles_windowed "$WORK/empty"; then
    wait_for 5 lit || fail "without a sprite nothing is drawn"
    kill -0 "$PID" 2>/dev/null || fail "without a sprite the program stopped"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "without a sprite: status $STATUS"
    [ "$(cat "$WORK/out")" = "failed loading texture!" ] || fail "without a sprite, stdout was '$(cat "$WORK/out")'"
    pass "a missing sprite prints exactly 'failed loading texture!' and the program runs"
fi
"$BUILD/tests/make_picture" sprite-v5 "$WORK/v5/Data/Particle.bmp"
if start particles_windowed "$WORK/v5"; then
    wait_for 5 lit || fail "with a newer sprite header nothing is drawn"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "with a newer sprite header: status $STATUS"
    [ "$(cat "$WORK/err")" = "Error: Unknown DIB file format." ] || fail "124-byte sprite: stderr '$(cat "$WORK/err")'"
    [ "$(cat "$WORK/out")" = "failed loading texture!" ] || fail "124-byte sprite: stdout '$(cat "$WORK/out")'"
    pass "a sprite with a 124-byte header is refused with the loader's message and the program runs"
fi

# --- No camera ---------------------------------------------------------------------
unset PARTICLES_VIDEO_SOURCE
if start particles_windowed; then
    still_until 5 moving || fail "the test pattern does not move the sprites"
    finish escape
    [ "$(cat "$WORK/err")" = "No camera found; showing a test pattern instead." ] ||
        fail "no camera: stderr '$(cat "$WORK/err")'"
    pass "without a camera: one line, and the test pattern moves the sprites"
fi

# --- A source that fails while running ----------------------------------------------
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball ! identity error-after=60"
if start particles_windowed; then
    wait_for 10 said "keeping the last frame" || fail "no word of the failing source"
    kill -0 "$PID" 2>/dev/null || fail "the program stopped with its source"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "after a source failure: status $STATUS"
    lines=$(wc -l <"$WORK/err")
    [ "$lines" -eq 1 ] && grep -q "keeping the last frame" "$WORK/err" ||
        fail "a failing source should give one line, got: $(cat "$WORK/err")"
    pass "a source that fails while running gives one line and the program runs on"
fi
unset PARTICLES_VIDEO_SOURCE

# --- Files that block, and no plug-ins ---------------------------------------------
# A FIFO as the sprite and as the video file: both would wait for a writer for
# ever; the program must draw, take keys and end on Escape all the same.
mkdir -p "$WORK/fifo/Data"
mkfifo "$WORK/fifo/Data/Particle.bmp" "$WORK/fifo/clip.webm"
export PARTICLES_VIDEO_SOURCE="filesrc location=\"$WORK/fifo/clip.webm\" ! decodebin"
if start particles_windowed "$WORK/fifo"; then
    wait_for 5 lit || fail "FIFOs: nothing is drawn"
    key Return
    wait_for 5 settled || fail "FIFOs: Return does not stop the twinkling"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "FIFOs: status $STATUS after Escape"
    [ "$(cat "$WORK/out")" = "failed loading texture!" ] || fail "FIFO sprite: stdout '$(cat "$WORK/out")'"
    pass "a FIFO as sprite and as video file blocks neither drawing, keys nor Escape"
fi

# No GStreamer plug-ins at all: one true line, and the program's own test pattern.
mkdir -p "$WORK/no-plugins"
unset PARTICLES_VIDEO_SOURCE
if GST_PLUGIN_SYSTEM_PATH_1_0="$WORK/no-plugins" GST_REGISTRY_1_0="$WORK/no-plugins/registry.bin" \
    start particles_windowed; then
    wait_for 5 lit || fail "no plug-ins: nothing is drawn"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "no plug-ins: status $STATUS after Escape"
    [ "$(cat "$WORK/err")" = 'GStreamer has no plug-in that finds cameras; showing a test pattern instead.' ] ||
        fail "no plug-ins: stderr '$(cat "$WORK/err")'"
    pass "without GStreamer plug-ins: one line, and the test pattern"
fi

# --- A (fake) camera ---------------------------------------------------------------
export GST_PLUGIN_PATH="$BUILD/test-plugins" FAKE_CAMERA_LOG="$WORK/camera.log"
export FAKE_CAMERA_PICTURE="$WORK/top-right.png"
for camera in webcam mjpeg wide listing-c listing-f; do
    export FAKE_CAMERAS=$camera
    rm -f "$FAKE_CAMERA_LOG"
    if start particles_windowed; then
        still_until 10 top_right_raised || fail "$camera: picture not upright ($TR vs $TL)"
        finish escape
        [ -s "$WORK/err" ] && fail "$camera: stderr: $(cat "$WORK/err")"
        mode=$(head -1 "$FAKE_CAMERA_LOG" 2>/dev/null)
        case "$camera" in
            webcam) want="format=(string)YUY2" size="width=(int)320, height=(int)240" ;;
            mjpeg) want="image/jpeg" size="width=(int)640, height=(int)480" ;;
            wide) want="format=(string)YUY2" size="width=(int)640, height=(int)360" ;;
            # Real cameras' listings: raw only slow beside fast MJPEG; NTSC rates.
            listing-c) want="image/jpeg" size="width=(int)160, height=(int)120" ;;
            listing-f) want="format=(string)YUY2" size="width=(int)176, height=(int)144" ;;
        esac
        [[ "$mode" == "$camera "*"$want"* && "$mode" == *"$size"* ]] || fail "$camera: mode $mode"
        pass "fake $camera camera taken as the camera, in the expected mode, upright"
    fi
done
unset GST_PLUGIN_PATH FAKE_CAMERAS FAKE_CAMERA_LOG FAKE_CAMERA_PICTURE

stop_xvfb
[ "$failures" -eq 0 ] && echo "all end-to-end checks passed"
exit "$failures"
