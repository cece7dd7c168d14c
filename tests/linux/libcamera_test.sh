#!/bin/bash
# A camera that only libcamera reaches (a Raspberry Pi's camera module): the
# real program finds libcamera's virtual camera through GStreamer's device
# monitor and asks it for the mode our rules choose. The camera is configured
# in a private mount namespace, over a throw-away layer on /usr/share, so the
# system's folders stay as they are.
#   libcamera_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/../support/e2e_lib.sh" "$1"

not_run() { echo "not run: $*"; exit 0; }
gst-inspect-1.0 libcamerasrc >/dev/null 2>&1 || not_run "the libcamera camera: libcamera's GStreamer element is not installed (gstreamer1.0-libcamera)"
version=$(dpkg-query -W -f '${Version}' gstreamer1.0-libcamera 2>/dev/null)
# libcamera's virtual camera came with 0.4.
dpkg --compare-versions "${version:-0}" ge 0.4 ||
    not_run "the libcamera camera: this system's libcamera (${version:-unknown}) has no virtual camera (0.4 and later have)"
# A private mount namespace needs root, and a root folder that is a mount point.
why=$(unshare -m true 2>&1) || not_run "the libcamera camera: no private mount namespace may be made here ($why)"
start_xvfb || exit 1
unset FAKE_CAMERAS GST_PLUGIN_PATH PARTICLES_VIDEO_SOURCE
export GST_REGISTRY_1_0="$WORK/registry.bin"
# Only libcamera lists cameras here, and only its virtual one: the machine's
# own cameras stay out of the test.
export GST_PLUGIN_FEATURE_RANK="v4l2deviceprovider:NONE,pipewiredeviceprovider:NONE"
export LIBCAMERA_PIPELINES_MATCH_LIST=virtual
export LIBCAMERA_LOG_FILE="$WORK/libcamera.log" LIBCAMERA_LOG_LEVELS='*:INFO'

# Offered 1920x1080 first and 320x240: our rules take the smallest that is
# at least 160x120 (libcamera lists no rates to weigh).
cat >"$WORK/virtual.yaml" <<'YAML'
"Virtual0":
  supported_formats:
  - width: 1920
    height: 1080
  - width: 320
    height: 240
  test_pattern: "bars"
  location: "CameraLocationFront"
  model: "Test Virtual Camera"
YAML
mkdir -p "$WORK/upper" "$WORK/overlay-work"
setup='mount -t overlay overlay -o "lowerdir=/usr/share,upperdir=$1/upper,workdir=$1/overlay-work" /usr/share &&
    mkdir -p /usr/share/libcamera/pipeline/virtual && cp "$1/virtual.yaml" /usr/share/libcamera/pipeline/virtual/ &&
    exec "$2"'
launch unshare -m sh -c "$setup" sh "$WORK" "$BUILD/particles_windowed" || exit 1
LOOK=$WID
xdotool mousemove --window "$WID" 320 240 mousemove_relative 1 1

wait_for 15 grep -q "configuring streams: (0) " "$WORK/libcamera.log" ||
    fail "libcamera was not asked for a stream: $(tail -5 "$WORK/libcamera.log" 2>/dev/null)"
configured=$(sed -n 's/.*configuring streams: (0) \([^ ]*\).*/\1/p' "$WORK/libcamera.log" | tail -1)
[ "$configured" = "320x240-NV12" ] || fail "libcamera's camera set to '$configured', expected 320x240-NV12"
pass "libcamera's virtual camera listed by the device monitor and set to $configured"

# libcamera allocates the virtual camera's frames from a dma-buf heap or
# udmabuf; a kernel without either lists the camera but gives no frames.
if grep -q "Could not open any dma-buf provider" "$WORK/libcamera.log"; then
    echo "not run: frames from libcamera's virtual camera: this kernel offers no dma-buf heap or udmabuf to allocate them from"
    wait_for 15 said 'Camera "Virtual0" has shown no picture yet; still waiting for it.' ||
        fail "no word of the waiting: $(cat "$WORK/err")"
    pass "the program names the camera and says it is waiting for its picture"
else
    wait_for 15 grid_shows || fail "the virtual camera's picture did not reach the grid"
    said "test pattern" && fail "stderr: $(cat "$WORK/err")"
    pass "the virtual camera's picture reaches the grid"
fi
finish escape
[ "$STATUS" -eq 0 ] || fail "status $STATUS after Escape"
pass "Escape ends the program with 0"
[ "$failures" -eq 0 ] && echo "all libcamera checks passed"
exit "$failures"
