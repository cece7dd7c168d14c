#include "quit.h"

#include <SDL.h>
#include <cstdlib>

#include "capture/video_grabber.h"

void quitProgram(int status)
{
    // No capture thread may still run while the runtime tears the process down.
    if (videoGrabber)
        videoGrabber->stopCapture();
    SDL_Quit();
    std::exit(status);
}
