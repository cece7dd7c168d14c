/*
 * Sends text through sharedTextWriter when a platform sets it, otherwise through fputs.
 */
#include "write_text.h"

void (*sharedTextWriter)(FILE* stream, const std::string& text) = nullptr;

void writeText(FILE* stream, const std::string& text)
{
    if (sharedTextWriter)
        sharedTextWriter(stream, text);
    else
        std::fputs(text.c_str(), stream);
}
