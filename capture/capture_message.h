#pragma once

#include <string>

// Says one line about the camera to the user: on standard error (stderr.txt
// on Windows) and, in the browser, in the page's message line too. Every
// capture message goes out here.
void captureMessage(const std::string& line);
