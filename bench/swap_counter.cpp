// Preloaded into a program by bench/bench.sh (LD_PRELOAD) to watch it from
// inside without changing it: counts buffer swaps and notes when the first
// frame that is not all black is presented. Writes, at exit, to $SWAP_COUNTER_OUT:
//   swaps=N first_swap_ns=T last_swap_ns=T first_picture_ns=T   (CLOCK_REALTIME)
#include <GL/gl.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/video_setup.h"

namespace {

long swaps = 0;
long long firstSwap = 0, lastSwap = 0, firstPicture = 0;

long long nowNs()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Report {
    ~Report()
    {
        const char* path = std::getenv("SWAP_COUNTER_OUT");
        if (!path)
            return;
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "swaps=%ld first_swap_ns=%lld last_swap_ns=%lld first_picture_ns=%lld\n", swaps,
                         firstSwap, lastSwap, firstPicture);
            std::fclose(f);
        }
    }
} report;

}  // namespace

extern "C" void SDL_GL_SwapBuffers(void)
{
    static void (*real)(void) = reinterpret_cast<void (*)(void)>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
    const long long now = nowNs();
    if (!firstPicture) {
        // Until the first picture: is anything drawn in the frame about to be shown?
        static std::vector<unsigned char> pixels(displayWidth * displayHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, displayWidth, displayHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        for (unsigned char v : pixels)
            if (v > 16) {
                firstPicture = now;
                break;
            }
    }
    if (!firstSwap)
        firstSwap = now;
    lastSwap = now;
    ++swaps;
    real();
}
