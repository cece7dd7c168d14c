#!/bin/bash
# Both programs of the sanitizer build, on both SDL libraries: they run, quit
# on Escape with status 0, and AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer find nothing of ours (tests/support/lsan.supp names the libraries'
# own leaks).
#   sanitized_programs_test.sh BUILD_DIR
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$1" || exit 1
. "$root/tests/support/xvfb_lib.sh"
. "$root/tests/support/program_lib.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Mesa unloads its driver at exit, before LeakSanitizer looks: loaded from the
# start it stays, and its blocks keep their names. ASan then is not the first
# library loaded, which it accepts when told.
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0"
# The software driver is libgallium-*.so where Mesa has one (Mesa 24.1 and
# later; swrast_dri.so is then a stub that loads it), else swrast_dri.so.
driver=$(dpkg -L libgl1-mesa-dri | grep -E '/libgallium[^/]*\.so$' | head -1)
[ -n "$driver" ] || driver=$(dpkg -L libgl1-mesa-dri | grep '/swrast_dri\.so$' | head -1)
export PARTICLES_VIDEO_SOURCE="videotestsrc is-live=true pattern=ball"
# The system's SDL 1.2, and sdl12-compat where that is another library.
status=0
compat=$("$root/scripts/lib/sdl12-compat-dir.sh") || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit 1
[ "$status" -eq 3 ] && echo "the system's SDL 1.2 is sdl12-compat: one library to run on"
libraries="system $compat"  # compat is empty where there is one library

start_xvfb || exit 1
for library in $libraries; do
    for program in particles_windowed particles_fullscreen; do
        name="$program on ${library##*/}"
        lib=""
        [ "$library" = system ] || lib=$library
        launch env LD_LIBRARY_PATH="$lib" LD_PRELOAD="$driver" "./$program" || continue
        sleep 1  # some passes of the loop, with frames arriving
        finish escape
        if [ "$STATUS" -ne 0 ] || [ -s "$WORK/err" ]; then
            fail "$name: status $STATUS; $(head -c 3000 "$WORK/err")"
        fi
        pass "$name: status 0, nothing reported"
    done
done
stop_xvfb
[ "$failures" -eq 0 ] && echo "all sanitized program checks passed"
exit "$failures"
