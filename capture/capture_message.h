#pragma once

#include <string>

// Says one line about the picture source to the user: on standard error
// (stderr.txt on Windows) and, in the browser, in the page's message line
// too, with kind, a name the page acts on without reading the words
// ("refused": problemName in capture_backend.h; "silent", "leftBehind").
// Every capture line goes out here.
void captureMessage(const std::string& line, const std::string& kind);
