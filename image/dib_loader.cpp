#include "dib_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_check.h"
#include "common/write_text.h"

bool showDibErrors = true;

void writeDibErrorLine(const char* text)
{
    // The open-failure text carries its own line ends.
    std::string line = std::string("Error: ") + text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    writeText(stderr, line);
}

#ifdef _WIN32
void (*dibErrorReporter)(const char* text) = showDibErrorBox;
#else
void (*dibErrorReporter)(const char* text) = writeDibErrorLine;
#endif

static void report(const std::string& text)
{
    if (showDibErrors)
        dibErrorReporter(text.c_str());
}

static const char* failureText(DibFailure failure)
{
    switch (failure) {
    case DibFailure::unknownFormat: return "Unknown DIB file format.";
    case DibFailure::outOfMemory: return "Out of memory.";
    case DibFailure::none:
    case DibFailure::conversion: break;
    }
    return "Image file conversion error.";
}

// Larger files cannot hold a picture the decoder accepts; they are refused
// before anything is allocated for them.
static const long long maxFileBytes = 256LL << 20;

// The open failure's text, and what the user can do about it on its own line.
static std::string openFailureText(const char* path, FileState state, int error)
{
    std::string shown = path ? path : "";
#ifdef _WIN32
    // The way Windows writes paths, as the user finds the file in Explorer.
    for (char& c : shown)
        if (c == '/')
            c = '\\';
#endif
    std::string text = "Failed to open DIB file " + shown + ".\n";
    switch (state) {
    case FileState::missing: return text + "There is no such file.";
    case FileState::folder: return text + "It is a folder, not a file.";
    case FileState::notRegular: return text + "It is not a regular file.";
    case FileState::empty: return text + "The file is empty.";
    case FileState::regular:
    case FileState::unreadable: break;
    }
    return text + "It cannot be read (" + std::strerror(error) + ").";
}

RgbImage* decodeDibImage(const unsigned char* bytes, size_t size)
{
    DibFailure why;
    RgbImage* image = decodeDib(bytes, size, &why);
    if (!image)
        report(failureText(why));
    return image;
}

RgbImage* LoadDibImage(const char* path)
{
    long long size = 0;
    int error = 0;
    FileState state = checkFile(path, &size, &error);
    if (state == FileState::regular && size > maxFileBytes) {
        report(failureText(DibFailure::conversion));
        return nullptr;
    }
    unsigned char* bytes = nullptr;
    if (state == FileState::regular) {
        // Read whole; a file that shrinks or cannot be read meanwhile cannot be turned into a picture.
        errno = 0;
        FILE* file = openFileForReading(path);
        if (file) {
            bytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
            if (!bytes) {
                std::fclose(file);
                report(failureText(DibFailure::outOfMemory));
                return nullptr;
            }
            if (std::fread(bytes, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
                std::free(bytes);
                bytes = nullptr;
            }
            std::fclose(file);
        }
        if (!bytes) {
            error = errno ? errno : EIO;
            state = FileState::unreadable;
        }
    }
    if (!bytes) {
        report(openFailureText(path, state, error));
        return nullptr;
    }
    RgbImage* image = decodeDibImage(bytes, static_cast<size_t>(size));
    std::free(bytes);
    return image;
}
