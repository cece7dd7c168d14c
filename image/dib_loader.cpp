#include "dib_loader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

bool showDibErrors = true;

void showDibError(const char* text)
{
    if (!showDibErrors)
        return;
    // The open-failure text carries its own line end.
    std::string line = std::string("Error: ") + text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Reads the whole file; false when it cannot be opened or read, or is empty
// (nothing to map).
static bool readWholeFile(const char* path, unsigned char** bytes, size_t* size)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;

    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(file) : -1;
    ok = ok && length > 0 && std::fseek(file, 0, SEEK_SET) == 0;

    unsigned char* buffer = nullptr;
    if (ok) {
        buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
        ok = buffer && std::fread(buffer, 1, static_cast<size_t>(length), file) ==
                           static_cast<size_t>(length);
    }
    std::fclose(file);

    if (!ok) {
        std::free(buffer);
        return false;
    }
    *bytes = buffer;
    *size = static_cast<size_t>(length);
    return true;
}

RgbImage* LoadDibImage(const char* path)
{
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!path || !readWholeFile(path, &bytes, &size)) {
        std::string text = std::string("Failed to open DIB file ") + (path ? path : "") + ".\n";
        showDibError(text.c_str());
        return nullptr;
    }

    RgbImage* image = decodeDibImage(bytes, size);
    std::free(bytes);
    return image;
}
