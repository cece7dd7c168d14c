#include "dib_loader.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

bool showDibErrors = true;
const char* const dibConversionError = "Image file conversion error.";

void writeDibErrorLine(const char* text)
{
    // The open-failure text carries its own line end.
    std::string line = std::string("Error: ") + text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
}

#ifdef _WIN32
void (*dibErrorReporter)(const char* text) = showDibErrorBox;
#else
void (*dibErrorReporter)(const char* text) = writeDibErrorLine;
#endif

void showDibError(const char* text)
{
    if (showDibErrors)
        dibErrorReporter(text);
}

// Larger files cannot hold a picture the decoder accepts; they are refused
// before anything is allocated for them.
static const long maxFileBytes = 256L << 20;

enum ReadResult { readOk, readCannotOpen, readTooLarge };

// Reads the whole file. A file that cannot be opened or read, is not a regular
// file, or is empty counts as one that cannot be opened (nothing to map).
static ReadResult readWholeFile(const char* path, unsigned char** bytes, size_t* size)
{
    // Opening a FIFO or a device can block for ever: look before opening.
    struct stat before;
    if (stat(path, &before) != 0 || !S_ISREG(before.st_mode))
        return readCannotOpen;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return readCannotOpen;

    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        std::fclose(file);
        return readCannotOpen;
    }
    if (info.st_size > maxFileBytes) {
        std::fclose(file);
        return readTooLarge;
    }

    const size_t length = static_cast<size_t>(info.st_size);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(length));
    const bool ok = buffer && std::fread(buffer, 1, length, file) == length;
    std::fclose(file);
    if (!ok) {
        std::free(buffer);
        return readCannotOpen;
    }
    *bytes = buffer;
    *size = length;
    return readOk;
}

RgbImage* LoadDibImage(const char* path)
{
    unsigned char* bytes = nullptr;
    size_t size = 0;
    ReadResult result = path ? readWholeFile(path, &bytes, &size) : readCannotOpen;
    if (result == readTooLarge) {
        showDibError(dibConversionError);
        return nullptr;
    }
    if (result != readOk) {
        std::string text = std::string("Failed to open DIB file ") + (path ? path : "") + ".\n";
        showDibError(text.c_str());
        return nullptr;
    }

    RgbImage* image = decodeDibImage(bytes, size);
    std::free(bytes);
    return image;
}
