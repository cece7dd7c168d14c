// The loader's failures on Windows: a modal box titled "Error", owned by the
// window that has the focus, as Windows users expect.
#include <windows.h>

#include "image/dib_loader.h"

// A full-screen window minimises itself when the box takes the focus from it;
// this thread's minimised windows come back when the box is dismissed.
static BOOL CALLBACK restoreIfMinimised(HWND window, LPARAM)
{
    if (IsWindowVisible(window) && IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    return TRUE;
}

void showDibErrorBox(const char* text)
{
    MessageBoxA(GetFocus(), text, "Error", MB_OK);
    EnumThreadWindows(GetCurrentThreadId(), restoreIfMinimised, 0);
}
