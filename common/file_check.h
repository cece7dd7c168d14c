#pragma once

#include <cstdio>

// What a named file is, looked at before it is opened: opening a FIFO or a
// device can block for ever, and a folder or an empty file can be told to
// the user as what it is. Used wherever the programs open a file the user
// gives or may have moved: the sprite, and on Windows a video file.
enum class FileState {
    regular,     // a regular file with something in it
    missing,     // no such file (or a folder on its way is missing)
    folder,      // a folder, not a file
    notRegular,  // a FIFO, a device, or on Windows a device name (CON, NUL, COM1...)
    empty,       // a regular file of 0 bytes
    unreadable,  // there, but it cannot be looked at: *error says why (an errno)
};

// path is UTF-8 on every platform (Windows paths reach the wide API whole).
// *size is the file's size for a regular file.
FileState checkFile(const char* path, long long* size, int* error);

// Opens path (UTF-8) for reading bytes; null with errno set when it cannot.
FILE* openFileForReading(const char* path);
