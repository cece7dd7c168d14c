#!/bin/bash
# A camera knocked out and plugged back, over and over: the windowed program
# on the virtual USB webcam (tests/linux/virtual_camera), which is unplugged
# and plugged in again every 2 s for MINUTES (default 10), its picture
# alternating between two stills at each plug-in. Passes when every plug-in
# is taken (the grid shows the new still), resident memory grows by less
# than 2 MB, and the threads and open descriptors at the end are those after
# the first plug-in; prints the time from each plug-in to its picture.
#   bench/camera_endurance.sh [MINUTES]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
"$root/scripts/lib/deps.sh" run test
"$root/scripts/lib/build.sh" build -DBUILD_TESTING=ON >/dev/null || exit 1
. "$root/tests/support/e2e_lib.sh" "$root/build"
start_xvfb || exit 1
. "$root/tests/support/virtual_camera_lib.sh"
for kind in top-right top-left; do "$BUILD/tests/make_picture" "$kind" "$WORK/$kind.png"; done
"$root/tests/linux/virtual_camera/modes_from_listing.sh" "$root/tests/data/camera_listings.txt" listing-a \
    >"$WORK/modes"
umockdev-wrapper "$BUILD/tests/virtual_camera" --modes "$WORK/modes" --picture "$WORK/top-right.png" \
    --then "$WORK/top-left.png" --pidfile "$WORK/pid" -- "$BUILD/particles_windowed" \
    >"$WORK/out" 2>"$WORK/err" &
fixture=$!
PID=$fixture  # the fixture ends with the program, and with its status
wait_for 10 test -s "$WORK/pid" || { echo "FAIL: the camera did not start" >&2; exit 1; }
pid=$(cat "$WORK/pid")
await_window endurance --pid "$pid" || exit 1
LOOK=$WID
still_until 15 top_right_raised || { echo "FAIL: no picture at the start" >&2; exit 1; }

rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
threads() { awk '/Threads/ {print $2}' "/proc/$pid/status"; }
descriptors() { ls "/proc/$pid/fd" | wc -l; }

# One plug-out and in; sets TOOK (ms from the plug-in to its picture, or
# "missed").
want=top_left_raised
cycle() {
    local plugged
    kill -USR1 "$fixture"
    sleep 0.8
    kill -USR2 "$fixture"
    plugged=$(date +%s%N)
    if wait_for 5 "$want"; then
        TOOK=$((($(date +%s%N) - plugged) / 1000000))
    else
        TOOK=missed
    fi
    [ "$want" = top_left_raised ] && want=top_right_raised || want=top_left_raised
}

cycle
first_took=$TOOK
sleep 1
rss_first=$(rss) threads_first=$(threads) fds_first=$(descriptors)
end=$((SECONDS + minutes * 60))
cycles=1 missed=0
: >"$WORK/took"
[ "$first_took" = missed ] && missed=1 || echo "$first_took" >>"$WORK/took"
while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do
    started=$(date +%s%N)
    cycle
    cycles=$((cycles + 1))
    if [ "$TOOK" = missed ]; then missed=$((missed + 1)); else echo "$TOOK" >>"$WORK/took"; fi
    [ $((cycles % 30)) -eq 0 ] && echo "cycle $cycles: rss $(rss) kB, threads $(threads), descriptors $(descriptors)"
    # One cycle every 2 s.
    rest=$((2000 - ($(date +%s%N) - started) / 1000000))
    [ "$rest" -gt 0 ] && sleep "$(awk -v ms="$rest" 'BEGIN { print ms / 1000 }')"
done
sleep 1
rss_end=$(rss) threads_end=$(threads) fds_end=$(descriptors)
finish escape
stop_xvfb

read -r median p95 slowest < <(sort -n "$WORK/took" | awk '{ v[NR] = $1 } END {
    if (NR) print v[int((NR + 1) / 2)], v[int(NR * 0.95 + 0.999)], v[NR]; else print "- - -" }')
growth=$((rss_end - rss_first))
echo "camera endurance: $minutes min, $cycles plug-ins, $missed missed; plug-in to picture median $median ms," \
    "95th percentile $p95 ms, slowest $slowest ms; rss $rss_first kB -> $rss_end kB (growth $growth kB);" \
    "threads $threads_first -> $threads_end; descriptors $fds_first -> $fds_end; status $STATUS;" \
    "stderr lines $(wc -l <"$WORK/err")"
failed=0
[ "$missed" -eq 0 ] || { echo "FAIL: $missed plug-ins not taken" >&2; failed=1; }
[ "$growth" -lt 2048 ] || { echo "FAIL: memory grew by $growth kB" >&2; failed=1; }
[ "$threads_end" -eq "$threads_first" ] || { echo "FAIL: threads $threads_first -> $threads_end" >&2; failed=1; }
[ "$fds_end" -eq "$fds_first" ] || { echo "FAIL: descriptors $fds_first -> $fds_end" >&2; failed=1; }
[ "$STATUS" -eq 0 ] || { echo "FAIL: status $STATUS after Escape" >&2; failed=1; }
exit $failed
