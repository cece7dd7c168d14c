#pragma once

// The one way out of the process: stops the camera, shuts SDL down and exits
// with status. Never returns.
[[noreturn]] void quitProgram(int status);
