#include "quit.h"

#include <SDL.h>
#include <cstdlib>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "capture/video_grabber.h"

void quitProgram(int status)
{
    // No capture thread may still run while the runtime tears the process down.
    if (videoGrabber)
        videoGrabber->stopCapture();
    SDL_Quit();
#ifdef __EMSCRIPTEN__
    // A page cannot end its process: the loop stops, the page says so, and
    // the stack unwinds so that nothing after this call runs.
    emscripten_cancel_main_loop();
    EM_ASM({ if (Module.onProgramEnd) Module.onProgramEnd($0); }, status);
    emscripten_exit_with_live_runtime();
#endif
    std::exit(status);
}
