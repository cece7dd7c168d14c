#!/bin/sh
# Fuzzes the BMP decoder with libFuzzer (clang) under ASan and UBSan.
#   scripts/fuzz.sh [SECONDS]     default 60; the test command runs it briefly
# New inputs it finds go to $FUZZ_DIR/corpus (default build-fuzz), crashes to $FUZZ_DIR.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
out="${FUZZ_DIR:-$root/build-fuzz}"
mkdir -p "$out/corpus"

if [ ! -x "$out/fuzz_dib" ] || [ -n "$(find "$root/image" "$root/tests/fuzz/fuzz_dib.cpp" -newer "$out/fuzz_dib")" ]; then
    clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
        -I"$root" "$root/tests/fuzz/fuzz_dib.cpp" "$root/image/dib_decode.cpp" \
        -o "$out/fuzz_dib"
fi

seeds="$root/tests/fuzz/seeds"
suite="$root/tests/data/bmpsuite/g"
cd "$out"
# -rss_limit_mb keeps the decoder's own allocation cap honest.
exec ./fuzz_dib -max_total_time="$seconds" -rss_limit_mb=1024 -max_len=65536 -print_final_stats=1 \
    corpus "$seeds" "$suite"
