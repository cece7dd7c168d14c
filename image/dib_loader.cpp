#include "dib_loader.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool showDibErrors = true;
const char* const dibConversionError = "Image file conversion error.";

void writeDibErrorLine(const char* text)
{
    // The open-failure text carries its own line ends.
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

#ifdef _WIN32
// CON, NUL, COM1 and the like name devices in every folder, with any
// extension; stat does not find them as files.
static bool isDeviceName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    std::string base;
    for (const char* p = name; *p && *p != '.'; ++p)
        base += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}
#endif

enum ReadResult { readOk, readMissing, readFolder, readNotRegular, readEmpty, readCannotOpen, readTooLarge };

// Reads the whole file. A file that cannot be opened or read, is not a regular
// file, or is empty cannot be turned into a picture (nothing to map).
static ReadResult readWholeFile(const char* path, unsigned char** bytes, size_t* size)
{
    // Opening a FIFO or a device can block for ever: look before opening.
#ifdef _WIN32
    if (isDeviceName(path))
        return readNotRegular;
#endif
    struct stat before;
    if (stat(path, &before) != 0)
        return errno == ENOENT || errno == ENOTDIR ? readMissing : readCannotOpen;
    if (S_ISDIR(before.st_mode))
        return readFolder;
    if (!S_ISREG(before.st_mode))
        return readNotRegular;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return readCannotOpen;

    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return readCannotOpen;
    }
    if (info.st_size <= 0) {
        std::fclose(file);
        return readEmpty;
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

// The open failure's text, and what the user can do about it on its own line.
static std::string openFailureText(const char* path, ReadResult why, int error)
{
    std::string shown = path ? path : "";
#ifdef _WIN32
    // The way Windows writes paths, as the user finds the file in Explorer.
    for (char& c : shown)
        if (c == '/')
            c = '\\';
#endif
    std::string text = "Failed to open DIB file " + shown + ".\n";
    switch (why) {
    case readMissing:
        return text + "There is no such file.";
    case readFolder:
        return text + "It is a folder, not a file.";
    case readNotRegular:
        return text + "It is not a regular file.";
    case readEmpty:
        return text + "The file is empty.";
    default:
        return text + "It cannot be read (" + std::strerror(error) + ").";
    }
}

RgbImage* LoadDibImage(const char* path)
{
    unsigned char* bytes = nullptr;
    size_t size = 0;
    errno = 0;
    ReadResult result = path ? readWholeFile(path, &bytes, &size) : readMissing;
    const int error = errno;
    if (result == readTooLarge) {
        showDibError(dibConversionError);
        return nullptr;
    }
    if (result != readOk) {
        showDibError(openFailureText(path, result, error).c_str());
        return nullptr;
    }

    RgbImage* image = decodeDibImage(bytes, size);
    std::free(bytes);
    return image;
}
