#include "capture_message.h"

#include <cstdio>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

void captureMessage(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
#ifdef __EMSCRIPTEN__
    // The console is not where a page's user looks.
    EM_ASM({ if (Module.onCaptureMessage) Module.onCaptureMessage(UTF8ToString($0)); }, line.c_str());
#endif
}
