// The Windows programs' entry point, in place of SDL 1.2's WinMain shim: the
// messages go to files beside the program (output_files.h), and the sprite
// is found beside the program whatever the working directory (a shortcut
// with another "Start in", a command prompt elsewhere), as the Linux
// launchers do, unless PARTICLES_DATA_DIR names another folder.
#include <windows.h>

#include <SDL.h>
#include <cstdlib>
#include <string>

#include "app/win32/output_files.h"
#include "common/win32/wide_text.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    redirectOutputs();
    if (environmentValue(L"PARTICLES_DATA_DIR").empty())
        SetEnvironmentVariableW(L"PARTICLES_DATA_DIR", programFolder().c_str());
    SDL_SetModuleHandle(instance);
    // The programs take no arguments; argv[0] is the program, as C promises.
    std::string program = utf8(programPath());
    char* argv[] = {&program[0], nullptr};
    std::exit(SDL_main(1, argv));
}
