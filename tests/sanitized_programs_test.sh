#!/bin/bash
# Both programs of the sanitizer build, on both SDL libraries: they run, quit
# on Escape with status 0, and AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer find nothing of ours (tests/lsan.supp names the libraries'
# own leaks).
#   sanitized_programs_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$1" || exit 1
. "$root/tests/xvfb_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Mesa unloads its driver at exit, before LeakSanitizer looks: loaded from the
# start it stays, and its blocks keep their names. ASan then is not the first
# library loaded, which it accepts when told.
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0"
driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1)
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"
compat=$("$root/scripts/sdl12-compat-dir.sh") || exit 1

start_xvfb || exit 1
for library in classic "$compat"; do
    for program in particles_windowed particles_fullscreen; do
        name="$program on ${library##*/}"
        lib=""
        [ "$library" = classic ] || lib=$library
        LD_LIBRARY_PATH="$lib" LD_PRELOAD="$driver" "./$program" >/dev/null 2>"$work/err" &
        pid=$!
        wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
        if [ -z "$wid" ]; then
            fail "$name: no window"
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            continue
        fi
        sleep 1  # some passes of the loop, with frames arriving
        xdotool mousemove --window "$wid" 320 240 key Escape
        wait "$pid"
        status=$?
        if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
            fail "$name: status $status; $(head -c 3000 "$work/err")"
        else
            echo "ok: $name: status 0, nothing reported"
        fi
    done
done
stop_xvfb
[ "$failures" -eq 0 ] && echo "all sanitized program checks passed"
exit "$failures"
