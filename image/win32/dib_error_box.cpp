// The loader's failures on Windows: a modal box titled "Error", owned by the
// window that has the focus, as Windows users expect.
#include <windows.h>

#include "image/dib_loader.h"

void showDibErrorBox(const char* text)
{
    MessageBoxA(GetFocus(), text, "Error", MB_OK);
}
