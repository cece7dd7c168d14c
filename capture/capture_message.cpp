#include "capture_message.h"

#include "common/write_text.h"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

void captureMessage(const std::string& line, const std::string& kind)
{
    writeText(stderr, line + "\n");
#ifdef __EMSCRIPTEN__
    // The console is not where a page's user looks.
    EM_ASM({ if (Module.onCaptureMessage) Module.onCaptureMessage(UTF8ToString($0), UTF8ToString($1)); },
           line.c_str(), kind.c_str());
#else
    (void)kind;
#endif
}
