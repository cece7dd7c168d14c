#!/bin/sh
# Builds the browser page: dist/web/ holds index.html, input.js, particles.js
# and particles.wasm (with the sprite inside it), and the manifest and icons
# that let a phone add it to its home screen, for any static web server.
# Installs what is missing first.
#   scripts/build-web.sh                     our own GL 1.1 layer on WebGL
#   scripts/build-web.sh --gl-emulation DIR  the same page on Emscripten's legacy
#                                            GL emulation, into DIR: the reference
#                                            the web test compares pictures with
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/lib/deps.sh" web
out="$root/dist/web"
gl="render/web/gl11.cpp"
if [ "${1:-}" = "--gl-emulation" ]; then
    out=${2:?usage: build-web.sh --gl-emulation DIR}
    gl="-DPARTICLES_GL_EMULATION -sLEGACY_GL_EMULATION -sGL_UNSAFE_OPTS=0"
fi
mkdir -p "$out"

# The desktop sources but for the GStreamer capture, which the browser's
# camera replaces.
sources="
app/main.cpp app/input.cpp app/left_running.cpp app/quit.cpp app/view_state.cpp app/video_setup.cpp
particles/animation.cpp particles/particle_field.cpp particles/random.cpp
render/draw_frame.cpp render/gl_setup.cpp
image/dib_decode.cpp image/dib_loader.cpp common/file_check.cpp common/environment.cpp common/write_text.cpp
capture/video_grabber.cpp capture/test_pattern.cpp capture/capture_front.cpp capture/capture_message.cpp
capture/capture_lines.cpp capture/printable_text.cpp
capture/camera_changes.cpp capture/camera_mode.cpp capture/web/web_capture.cpp app/web/page_input.cpp
"
cd "$root"
# Debian's emcc needs its Node modules (acorn among them) found for an
# optimised link, where the system's Node does not look by itself.
acorn=$(dpkg -L node-acorn 2>/dev/null | grep '/acorn/package\.json$' | head -1)
if [ -n "$acorn" ]; then
    NODE_PATH=$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}
    export NODE_PATH
fi
# USE_SDL=1 is Emscripten's own SDL 1.2 port: implied up to 3.1.x's early
# releases, asked for by name since.
# shellcheck disable=SC2086
emcc -std=c++17 -O2 -Wall -Wextra -ffp-contract=off -I"$root" $sources $gl \
    -sUSE_SDL=1 -sALLOW_MEMORY_GROWTH \
    --js-library capture/web/camera.js \
    --embed-file Data/Particle.bmp@Data/Particle.bmp \
    -o "$out/particles.js"
cp web/index.html web/input.js web/manifest.webmanifest "$out/"
mkdir -p "$out/icons"
cp web/icons/*.png "$out/icons/"
echo "$out"
