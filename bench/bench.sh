#!/bin/bash
# Prints the performance figures of the windowed program as a table.
#   bench/bench.sh [MINUTES]    MINUTES: length of the memory run (default 1)
#   bench/bench.sh rates        passes per second of both programs on both
#                               SDL libraries, with sdl12-compat's GL scaling
#                               as the programs leave it and forced on
# Runs under its own Xvfb with a live test source. Figures vary with the
# machine; see bench/README.md for the ones we took.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-1}
"$root/scripts/lib/deps.sh"
"$root/scripts/lib/build.sh" build >/dev/null || exit 1
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/tests/support/xvfb_lib.sh"
start_xvfb || exit 1
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"
shim="$build/bench/libswap_counter.so"

# run_for PROGRAM SECONDS [ENV...]: runs it with the swap counter, then Escape.
# Sets PASSES_PER_S and STARTUP_MS (exec to the first picture presented).
run_for() {
    local program=$1 seconds=$2 start_ns pid wid
    shift 2
    rm -f "$work/swaps"
    start_ns=$(date +%s%N)
    (cd "$build" && exec env "$@" LD_PRELOAD="$shim" SWAP_COUNTER_OUT="$work/swaps" "$program") 2>"$work/err" >/dev/null &
    pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    sleep "$seconds"
    # A full-screen program that ended may leave the focus nowhere (no window
    # manager takes it back): give it to this window.
    xdotool windowfocus "$wid" mousemove --window "$wid" 320 240 key Escape
    wait "$pid"
    local field swaps=0 first_swap_ns=0 last_swap_ns=0 first_picture_ns=0
    for field in $(cat "$work/swaps"); do
        case "$field" in
            swaps=*) swaps=${field#*=} ;;
            first_swap_ns=*) first_swap_ns=${field#*=} ;;
            last_swap_ns=*) last_swap_ns=${field#*=} ;;
            first_picture_ns=*) first_picture_ns=${field#*=} ;;
        esac
    done
    PASSES_PER_S=$(awk -v n="$swaps" -v a="$first_swap_ns" -v b="$last_swap_ns" 'BEGIN { printf "%.1f", (n - 1) / ((b - a) / 1e9) }')
    STARTUP_MS=$(awk -v s="$start_ns" -v p="$first_picture_ns" 'BEGIN { printf "%.0f", (p - s) / 1e6 }')
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# rate PROGRAM [ENV...]: the median pass rate of 5 runs of 8 s.
rate() {
    local program=$1 rates=()
    shift
    for _ in 1 2 3 4 5; do
        run_for "$program" 8 "$@"
        rates+=("$PASSES_PER_S")
    done
    printf '%s\n' "${rates[@]}" | median
}

if [ "${1:-}" = rates ]; then
    status=0
    compat=$("$root/scripts/lib/sdl12-compat-dir.sh") || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit 1
    echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(date -u +%Y-%m-%d)"
    echo
    if [ "$status" -eq 3 ]; then
        # No classic SDL 1.2 on this system: its own library is sdl12-compat.
        echo "| passes per second (median of 5 runs of 8 s) | sdl12-compat | sdl12-compat, GL scaling forced on |"
        echo "|---|---|---|"
    else
        echo "| passes per second (median of 5 runs of 8 s) | classic SDL 1.2 | sdl12-compat | sdl12-compat, GL scaling forced on |"
        echo "|---|---|---|---|"
    fi
    for program in particles_windowed particles_fullscreen reference_loop; do
        path=./$program
        [ "$program" = reference_loop ] && path=./bench/reference_loop
        system=$(rate "$path")
        scaled=$(rate "$path" LD_LIBRARY_PATH="$compat" SDL12COMPAT_OPENGL_SCALING=1)
        if [ "$status" -eq 3 ]; then
            echo "| $program | $system | $scaled |"
        else
            echo "| $program | $system | $(rate "$path" LD_LIBRARY_PATH="$compat") | $scaled |"
        fi
    done
    stop_xvfb
    exit 0
fi

echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(date -u +%Y-%m-%d)"
echo "SDL: ${LD_LIBRARY_PATH:+sdl12-compat via LD_LIBRARY_PATH}${LD_LIBRARY_PATH:-classic 1.2}"
echo
echo "| figure | value | goal |"
echo "|---|---|---|"

# 1. Pass rate, alternating program and reference so both see the same machine.
#    A second program run with a small black source separates our own cost
#    from the test source's drawing and from the fill of raised sprites.
quiet_source="videotestsrc is-live=true pattern=black ! video/x-raw,width=160,height=120,framerate=30/1"
program_rates=() quiet_rates=() reference_rates=()
for round in 1 2 3 4 5; do
    run_for ./particles_windowed 8
    program_rates+=("$PASSES_PER_S")
    run_for ./bench/reference_loop 8
    reference_rates+=("$PASSES_PER_S")
    run_for ./particles_windowed 8 PARTICLES_VIDEO_SOURCE="$quiet_source"
    quiet_rates+=("$PASSES_PER_S")
done
program=$(printf '%s\n' "${program_rates[@]}" | median)
quiet=$(printf '%s\n' "${quiet_rates[@]}" | median)
reference=$(printf '%s\n' "${reference_rates[@]}" | median)
ratio=$(awk -v a="$program" -v b="$reference" 'BEGIN { printf "%.1f", 100 * a / b }')
quiet_ratio=$(awk -v a="$quiet" -v b="$reference" 'BEGIN { printf "%.1f", 100 * a / b }')
echo "| 1. passes per second: program / reference loop (median of 5) | $program / $reference = $ratio % | >= 97 % |"
echo "| 1. the same with a black 160x120 source | $quiet / $reference = $quiet_ratio % | |"

# 2. CPU time per pass outside GL.
"$build/bench/bench_cpu" --benchmark_filter='grabFrame|applyLuminance|passOutsideGL' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ { gsub(/"/, "", $1); printf "| 2. %s, CPU per call (median of 5) | %.1f us | %s |\n", $1, $4 / 1000, ($1 ~ /pass/ ? "<= 40 us" : "") }'

# 3. Start-up, exec to the first picture: warm plugin registry, then cold.
export GST_REGISTRY_1_0="$work/registry.bin"
run_for ./particles_windowed 1  # warms the registry
warm=()
for _ in 1 2 3 4 5 6 7; do
    run_for ./particles_windowed 1
    warm+=("$STARTUP_MS")
done
cold=()
for run in 1 2 3; do
    GST_REGISTRY_1_0="$work/cold-$run.bin" run_for ./particles_windowed 1
    cold+=("$STARTUP_MS")
done
echo "| 3. start-up to first picture, warm registry (median of 7) | $(printf '%s\n' "${warm[@]}" | median) ms | <= 250 ms |"
echo "| 3. start-up to first picture, cold registry (median of 3) | $(printf '%s\n' "${cold[@]}" | median) ms | |"

# 4. Frame age, sampled at the program's own pass length.
pass_ms=$(awk -v r="$program" 'BEGIN { printf "%.1f", 1000 / r }')
"$build/bench/bench_capture" "$pass_ms" 10 | grep -E "^\| (pipeline|frame|CPU|resident|grabFrame)" |
    sed 's/^| /| 4. /; s/ |$/ | |/'

# 5. Memory and CPU of the program over a longer run.
(cd "$build" && exec ./particles_windowed) 2>"$work/err" >/dev/null &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
sleep 5
rss_start=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
anon_start=$(awk '/RssAnon/ {print $2}' /proc/$pid/status)
ticks_start=$(awk '{print $14 + $15}' /proc/$pid/stat)
sleep $((minutes * 60))
rss_end=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
anon_end=$(awk '/RssAnon/ {print $2}' /proc/$pid/status)
ticks_end=$(awk '{print $14 + $15}' /proc/$pid/stat)
xdotool mousemove --window "$wid" 320 240 key Escape
wait "$pid"
status=$?
hz=$(getconf CLK_TCK)
cpu=$(awk -v a="$ticks_start" -v b="$ticks_end" -v hz="$hz" -v s="$((minutes * 60))" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }')
echo "| 5. resident memory after 5 s / after $minutes min more | $((rss_start / 1024)).$(((rss_start % 1024) * 10 / 1024)) MB / $((rss_end / 1024)).$(((rss_end % 1024) * 10 / 1024)) MB (growth $((rss_end - rss_start)) kB) | flat within 1 MB, < 80 MB |"
echo "| 5. of which anonymous (not shared libraries such as Mesa's LLVM) | $((anon_start / 1024)) MB / $((anon_end / 1024)) MB | |"
echo "| 5. CPU share of the program | $cpu % of one core | |"
echo "| exit status after Escape; lines on stderr | $status; $(wc -l <"$work/err") | 0; 0 |"
stop_xvfb
