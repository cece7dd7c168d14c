#!/bin/bash
# Soak run: the windowed program for MINUTES (default 10) under Xvfb with a
# live source and periodic input (drags, Space, Return). Passes when nothing is
# written to stderr, resident memory stays flat (within 1 MB after warm-up),
# and Escape ends it with status 0.
#   bench/soak.sh [MINUTES]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
"$root/scripts/lib/deps.sh"
"$root/scripts/lib/build.sh" build >/dev/null || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/tests/support/xvfb_lib.sh"
start_xvfb || exit 1

export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"
(cd "$root/build" && exec ./particles_windowed) >"$work/out" 2>"$work/err" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
[ -n "$wid" ] || { echo "FAIL: no window" >&2; exit 1; }
xdotool mousemove --window "$wid" 320 240 mousemove_relative 1 1

rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
anon() { awk '/RssAnon/ {print $2}' "/proc/$pid/status"; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

sleep 20  # warm-up: caches, the first drag and key paths
rss_start=$(rss)
ticks_start=$(ticks)
end=$((SECONDS + minutes * 60))
round=0
while [ $SECONDS -lt $end ]; do
    round=$((round + 1))
    xdotool mousedown 1 mousemove_relative -- 6 4 mousemove_relative -- 6 4 mouseup 1
    sleep 2
    xdotool mousedown 3 mousemove_relative -- 0 $((round % 2 ? 10 : -10)) mouseup 3
    sleep 2
    xdotool key space
    sleep 2
    xdotool key Return
    sleep 4
    kill -0 "$pid" 2>/dev/null || break
    echo "minute $(( (SECONDS - end + minutes * 60) / 60 )): rss $(rss) kB, anonymous $(anon) kB"
done | awk 'NR % 6 == 0'  # one line a minute
rss_end=$(rss)
ticks_end=$(ticks)
xdotool mousemove --window "$wid" 320 240 key Escape
wait "$pid"
status=$?
stop_xvfb

hz=$(getconf CLK_TCK)
growth=$((rss_end - rss_start))
cpu=$(awk -v a="$ticks_start" -v b="$ticks_end" -v hz="$hz" -v s="$((minutes * 60))" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }')
echo "soak: $minutes min, rss $rss_start kB -> $rss_end kB (growth $growth kB), CPU $cpu % of one core, status $status, stderr lines $(wc -l <"$work/err")"
failed=0
[ "$status" -eq 0 ] || { echo "FAIL: status $status" >&2; failed=1; }
[ -s "$work/err" ] && { echo "FAIL: stderr: $(head -5 "$work/err")" >&2; failed=1; }
[ "$growth" -le 1024 ] || { echo "FAIL: memory grew by $growth kB" >&2; failed=1; }
exit $failed
