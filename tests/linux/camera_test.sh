#!/bin/bash
# The real camera path under test: a virtual USB webcam (umockdev, the V4L2
# ioctls, udev) that GStreamer's device monitor lists and v4l2src streams from,
# unchanged, into the real program.
#   camera_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/../support/e2e_lib.sh" "$1"
tests="$(cd "$(dirname "$0")/.." && pwd)"
listings="$tests/data/camera_listings.txt"
start_xvfb || exit 1
. "$tests/support/virtual_camera_lib.sh"
for kind in top-right top-left red; do "$BUILD/tests/make_picture" "$kind" "$WORK/$kind.png"; done

# on_camera LISTING PICTURE [FIXTURE OPTIONS...]: starts particles_windowed with
# the virtual camera in front of it (the fixture runs inside umockdev's testbed,
# so that its udev events reach the program); sets PID (the fixture, whose status is the
# program's), WID and LOOK. The camera's log is $WORK/camera.log.
on_camera() {
    local listing=$1 picture=$2 child
    shift 2
    check_failed=0
    rm -f "$WORK/camera.log" "$WORK/pid"
    "$tests/linux/virtual_camera/modes_from_listing.sh" "$listings" "$listing" >"$WORK/$listing.modes"
    umockdev-wrapper "$BUILD/tests/virtual_camera" --modes "$WORK/$listing.modes" --picture "$WORK/$picture.png" \
        --log "$WORK/camera.log" --pidfile "$WORK/pid" "$@" -- "$BUILD/particles_windowed" \
        >"$WORK/out" 2>"$WORK/err" &
    PID=$!
    wait_for 10 test -s "$WORK/pid" || { fail "$listing: the camera did not start"; return 1; }
    child=$(cat "$WORK/pid")
    await_window "$listing" --pid "$child" || return 1
    xdotool mousemove --window "$WID" 320 240 mousemove_relative 1 1
    LOOK=$WID
}

# the camera was set to: FORMAT WxH at 1/RATE seconds a frame
camera_set() { grep -qx "format $1" "$WORK/camera.log" && grep -qx "interval $2" "$WORK/camera.log"; }

# --- The default path: listings of real cameras, the mode our rules pick -------------
# check_listing LISTING [FIXTURE OPTIONS...]: the camera is set to the mode the
# listings file says the rules must choose.
check_listing() {
    local listing=$1 format size interval
    shift
    read -r format size interval < <("$tests/linux/virtual_camera/modes_from_listing.sh" --chosen "$listings" "$listing")
    format="$format $size"
    on_camera "$listing" top-right "$@" || return
    still_until 15 top_right_raised || fail "$listing: picture not upright ($TR vs $TL)"
    wait_for 5 camera_set "$format" "$interval" ||
        fail "$listing: camera set to $(tr '\n' ' ' <"$WORK/camera.log"), expected $format at $interval"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "$listing: status $STATUS"
    [ -s "$WORK/err" ] && fail "$listing: stderr: $(cat "$WORK/err")"
    pass "$listing${*:+ $*}: taken as the camera, set to $format at $interval, picture upright"
}
for listing in listing-a listing-b listing-c listing-d; do
    check_listing "$listing"
done
check_listing listing-a --read
check_listing listing-c --read

# Not mirrored, and Space shows the camera's colours.
if on_camera listing-a top-left; then
    still_until 15 top_left_raised || fail "top-left picture: $TL vs $TR"
    finish escape
    pass "a picture bright at its top left lights the top left: not mirrored"
fi
if on_camera listing-a red; then
    key space
    wait_for 10 red_sprites || fail "Space: a red picture should give red sprites (r $RED g $GREEN b $BLUE)"
    finish escape
    pass "Space shows the camera's colours"
fi

# --- A busy camera, an unplugged one -------------------------------------------------
if on_camera listing-a top-right --busy; then
    wait_for 10 said "test pattern" || fail "busy camera: no word"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "busy camera: status $STATUS"
    [ "$(wc -l <"$WORK/err")" -eq 1 ] && grep -q "busy" "$WORK/err" ||
        fail "busy camera: stderr '$(cat "$WORK/err")'"
    pass "busy camera: '$(cat "$WORK/err")'"
fi
if on_camera listing-a top-right; then
    still_until 15 top_right_raised || fail "unplug: no picture before"
    kill -USR1 "$PID"
    wait_for 10 said "keeping the last frame" || fail "unplugged camera: no word"
    sleep 1  # the grid holds
    top_right_raised || fail "unplugged camera: the last picture is gone ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "unplugged camera: status $STATUS after Escape"
    [ "$(cat "$WORK/err")" = 'Camera "Virtual USB Camera" was unplugged; keeping the last frame.' ] ||
        fail "unplugged camera: stderr '$(cat "$WORK/err")'"
    pass "unplugged camera: '$(cat "$WORK/err")', the last picture stays, Escape gives 0"
fi

# --- A camera plugged in again, twice, and one plugged in late ---------------------
# said_times TEXT N: standard error holds TEXT on at least N lines.
said_times() { [ "$(grep -cF "$1" "$WORK/err")" -ge "$2" ]; }
# ms_since NANOSECONDS: milliseconds since then.
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
camera='Camera "Virtual USB Camera"'
if on_camera listing-a top-right --then "$WORK/top-left.png"; then
    still_until 15 top_right_raised || fail "replug: no picture before"
    took=""
    for round in 1 2; do
        want=top_left_raised
        [ "$round" -eq 2 ] && want=top_right_raised
        kill -USR1 "$PID"
        wait_for 10 said_times "was unplugged" "$round" || fail "replug $round: no word of the unplug"
        kill -USR2 "$PID"
        plugged=$(date +%s%N)
        wait_for 15 "$want" || fail "replug $round: not the camera's new picture ($TL vs $TR)"
        took="$took $(ms_since "$plugged") ms"
    done
    finish escape
    [ "$STATUS" -eq 0 ] || fail "replug: status $STATUS after Escape"
    expected="$camera was unplugged; keeping the last frame.
$camera is back.
$camera was unplugged; keeping the last frame.
$camera is back."
    [ "$(cat "$WORK/err")" = "$expected" ] || fail "replug: stderr '$(cat "$WORK/err")'"
    pass "unplugged and plugged in again twice: one line each, its new picture after$took, Escape gives 0"
fi
if on_camera listing-a top-right --late 3000; then
    wait_for 10 said "No camera found" || fail "late camera: no word before it came"
    wait_for 20 said "found; showing it" || fail "late camera: not taken ('$(cat "$WORK/err")')"
    found=$(date +%s%N)
    still_until 15 top_right_raised || fail "late camera: not its picture ($TR vs $TL)"
    finish escape
    [ "$STATUS" -eq 0 ] || fail "late camera: status $STATUS after Escape"
    expected="No camera found; showing a test pattern instead.
$camera found; showing it instead of the test pattern."
    [ "$(cat "$WORK/err")" = "$expected" ] || fail "late camera: stderr '$(cat "$WORK/err")'"
    pass "a camera plugged in 3 s after the start is taken, its picture $(ms_since "$found") ms after its line"
fi

# --- The same camera named in PARTICLES_VIDEO_SOURCE -------------------------------
export PARTICLES_VIDEO_SOURCE="v4l2src device=/dev/video0"
if on_camera listing-a top-right; then
    still_until 15 top_right_raised || fail "v4l2src device=/dev/video0: picture not upright"
    finish escape
    [ -s "$WORK/err" ] && fail "v4l2src device=/dev/video0: stderr: $(cat "$WORK/err")"
    pass "PARTICLES_VIDEO_SOURCE=\"$PARTICLES_VIDEO_SOURCE\" streams from the same camera"
fi
unset PARTICLES_VIDEO_SOURCE

stop_xvfb
[ "$failures" -eq 0 ] && echo "all virtual camera checks passed"
exit "$failures"
