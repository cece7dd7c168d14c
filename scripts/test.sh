#!/bin/sh
# Installs what is missing, builds, and runs every test: the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite on the
# system's SDL 1.2 and, where that is classic SDL 1.2, again with the same
# binaries on sdl12-compat. Each test that needs a display starts its own Xvfb.
#   scripts/test.sh                  every test this machine can run
#   scripts/test.sh --without KINDS  leaves out kinds of tests (a comma list
#                                    of sanitizers, web, windows, package,
#                                    fuzz, programs, cameras), e.g. where a
#                                    machine is too slow for them
# Under an emulator (qemu) the sanitizers, the fuzzer, the timed tests and
# the web page are left out. What is not run, and why, is said in one line
# each.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

# --- What runs here ------------------------------------------------------------------------------
purposes="run test web browsers package"
leave_out=""   # ctest labels
sanitizers=yes
not_run=""     # one line each
said_not_run() { not_run="$not_run
not run: $1"; }
arch=$(dpkg --print-architecture)
if [ "$arch" = amd64 ]; then
    purposes="$purposes windows wine"
else
    # Wine runs a machine's own architecture's Windows programs only.
    leave_out="windows"
    said_not_run "the Windows programs: the zip is x86-64 and Wine on $arch cannot run it, so it is neither built nor checked here; an x86-64 machine's scripts/test.sh builds it, checks its contents and runs it"
fi
# Under qemu's user emulation (an arm64 system on an x86-64 machine, as CI
# tries one) the emulator is every process's program, and /proc says so.
emulator=$(readlink "/proc/$$/exe" 2>/dev/null || true)
case ${emulator##*/} in
    qemu-*)
        emulator=${emulator##*/}
        sanitizers=""
        leave_out="$leave_out${leave_out:+|}fuzz|timed|web"
        purposes=$(echo "$purposes" | sed 's/ web browsers//')
        said_not_run "the unit tests and both programs under the sanitizers, and the BMP decoder's fuzzer: under $emulator a program built with AddressSanitizer fills this machine's memory with its shadow and is killed before it runs"
        said_not_run "the programs' timed tests (start-up, end to end, a large screen) and the web page in the browsers: their time limits are a real machine's, and everything under $emulator runs many times slower; a real $arch machine's scripts/test.sh runs them"
        ;;
    *) emulator="" ;;
esac
while [ $# -gt 0 ]; do
    case $1 in
        --without) kinds=${2:?usage: test.sh [--without KIND,...]}; shift 2 ;;
        *) echo "usage: test.sh [--without KIND,...]" >&2; exit 2 ;;
    esac
    for kind in $(echo "$kinds" | tr ',' ' '); do
        # Said above: what this machine or its emulator does not run anyway.
        [ "$kind" = windows ] && [ "$arch" != amd64 ] && continue
        if [ -n "$emulator" ]; then case $kind in sanitizers | fuzz | web) continue ;; esac; fi
        case $kind in
            sanitizers) sanitizers=""; what="the unit tests and both programs under the sanitizers" ;;
            web) purposes=$(echo "$purposes" | sed 's/ web browsers//'); what="the web page in the browsers" ;;
            windows) purposes=$(echo "$purposes" | sed 's/ windows wine//'); what="the Windows zip, its build and its programs under Wine" ;;
            package) what="the Debian package's build, checks and installation" ;;
            fuzz) what="the BMP decoder's fuzzer" ;;
            programs) what="the programs under Xvfb, timed (start-up, end to end, a large screen, install)" ;;
            cameras) what="the programs on the virtual webcam and libcamera's virtual camera" ;;
            *) echo "test.sh: unknown kind '$kind' (sanitizers, web, windows, package, fuzz, programs, cameras)" >&2; exit 2 ;;
        esac
        [ "$kind" = sanitizers ] || leave_out="$leave_out${leave_out:+|}$kind"
        said_not_run "$what: left out by --without"
    done
done
exclude=""
[ -z "$leave_out" ] || exclude="-LE ^($leave_out)\$"
[ -z "$not_run" ] || echo "$not_run" | sed 1d

# Everything at once (one apt run); the scripts the tests call for the web
# page, the Windows zip and the package then find it all present.
# shellcheck disable=SC2086
"$root/scripts/lib/deps.sh" $purposes

echo "== build"
"$root/scripts/lib/build.sh" build -DBUILD_TESTING=ON -DPARTICLES_BENCH=ON -DPARTICLES_SYSTEM_TESTS=ON
[ -z "$sanitizers" ] || "$root/scripts/lib/build.sh" build-san -DPARTICLES_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# Leaks that libraries keep on purpose (see the file).
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests must not depend on a warm plugin registry of this machine.
export GST_REGISTRY_1_0="$root/build/gst-registry.bin"

if [ -n "$sanitizers" ]; then
    echo "== unit tests and both programs under the sanitizers"
    (cd "$root/build-san" && ctest -L 'unit|sanitizer' -j "$(nproc)" --output-on-failure)
fi

status=0
compat=$("$root/scripts/lib/sdl12-compat-dir.sh") || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
if [ "$status" -eq 3 ]; then
    echo "== all tests, once: this system's SDL 1.2 is sdl12-compat (classic SDL 1.2 is not installable here)"
else
    echo "== all tests, classic SDL 1.2"
fi
# shellcheck disable=SC2086
(cd "$root/build" && ctest $exclude -j "$(nproc)" --output-on-failure)

if [ "$status" -eq 0 ]; then
    echo "== all tests, sdl12-compat"
    # The fuzzer, the browser page and the Windows programs do not touch the
    # Linux SDL, and the package test installs into the system: once is enough.
    (cd "$root/build" && LD_LIBRARY_PATH="$compat" ctest -LE "^(fuzz|package|web|windows${leave_out:+|$leave_out})\$" -j "$(nproc)" --output-on-failure)
fi

[ -z "$not_run" ] || echo "$not_run" | sed 1d
echo "== all passed"
