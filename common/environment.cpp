/*
 * Reads an environment variable as UTF-8, through the wide API on Windows; unset gives empty.
 */
#include "environment.h"

#include <cstdlib>

#ifdef _WIN32
#include "common/win32/wide_text.h"
#endif

std::string environmentText(const char* name)
{
#ifdef _WIN32
    return utf8(environmentValue(widen(name).c_str()));
#else
    const char* value = std::getenv(name);
    return value ? value : "";
#endif
}
