#!/bin/sh
# Installs what is missing, builds, and runs every test: the unit tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the whole suite on the
# system's SDL 1.2 and, where that is classic SDL 1.2, again with the same
# binaries on sdl12-compat. Each test that needs a display starts its own Xvfb.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# Everything at once (one apt run); the scripts the tests call for the web
# page, the Windows zip and the package then find it all present.
"$root/scripts/lib/deps.sh" run test web windows package

echo "== build"
"$root/scripts/lib/build.sh" build -DBUILD_TESTING=ON -DPARTICLES_BENCH=ON -DPARTICLES_SYSTEM_TESTS=ON
"$root/scripts/lib/build.sh" build-san -DPARTICLES_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# Leaks that libraries keep on purpose (see the file).
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests must not depend on a warm plugin registry of this machine.
export GST_REGISTRY_1_0="$root/build/gst-registry.bin"

echo "== unit tests and both programs under the sanitizers"
(cd "$root/build-san" && ctest -L 'unit|sanitizer' -j "$(nproc)" --output-on-failure)

status=0
compat=$("$root/scripts/lib/sdl12-compat-dir.sh") || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit "$status"
if [ "$status" -eq 3 ]; then
    echo "== all tests, once: this system's SDL 1.2 is sdl12-compat (classic SDL 1.2 is not installable here)"
else
    echo "== all tests, classic SDL 1.2"
fi
(cd "$root/build" && ctest -j "$(nproc)" --output-on-failure)

if [ "$status" -eq 0 ]; then
    echo "== all tests, sdl12-compat"
    # The fuzzer, the browser page and the Windows programs do not touch the
    # Linux SDL, and the package test installs into the system: once is enough.
    (cd "$root/build" && LD_LIBRARY_PATH="$compat" ctest -LE 'fuzz|package|web|windows' -j "$(nproc)" --output-on-failure)
fi

echo "== all passed"
