#pragma once

#include <string>

// An environment variable as UTF-8 (read with the wide API on Windows, so a
// folder outside the ANSI code page survives); empty when it is not set.
std::string environmentText(const char* name);
