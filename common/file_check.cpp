/*
 * Classifies a UTF-8 path before anything opens it, and opens it for reading bytes. checkFile
 * resets *size and *error, rejects null or empty paths and Windows device names, then stats the
 * path and maps the result onto FileState. Only a regular file gets its size written. A stat
 * failure leaves its errno in *error.
 */
#include "file_check.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string>

#ifdef _WIN32
#include "common/win32/wide_text.h"

// CON, NUL, COM1 and the like name devices in every folder, with any
// extension; stat does not find them as files.
static bool isDeviceName(const char* path)
{
    // The name is whatever follows the last '/', '\\' or ':'. For example "c:\\dir\\com3 .txt"
    // gives "com3 .txt".
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    std::string base;
    for (const char* p = name; *p && *p != '.'; ++p)
        base += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // Trailing spaces before the dot are dropped, so the example becomes "COM3" and counts as a
    // device.
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}
#endif

FileState checkFile(const char* path, long long* size, int* error)
{
    *size = 0;
    *error = 0;
    // Neither stat nor the device test ever sees a null or empty path.
    if (!path || !*path)
        return FileState::missing;
#ifdef _WIN32
    if (isDeviceName(path))
        return FileState::notRegular;
    struct _stat64 info;
    const int result = _wstat64(widen(path).c_str(), &info);
#else
    struct stat info;
    const int result = stat(path, &info);
#endif
    if (result != 0) {
        *error = errno;
        // Only ENOENT and ENOTDIR mean missing; any other errno, such as EACCES, is unreadable.
        return errno == ENOENT || errno == ENOTDIR ? FileState::missing : FileState::unreadable;
    }
    if (S_ISDIR(info.st_mode))
        return FileState::folder;
    if (!S_ISREG(info.st_mode))
        return FileState::notRegular;
    *size = static_cast<long long>(info.st_size);
    // A zero-byte regular file still reports its size of 0 but is told apart as empty.
    return info.st_size > 0 ? FileState::regular : FileState::empty;
}

FILE* openFileForReading(const char* path)
{
#ifdef _WIN32
    return _wfopen(widen(path).c_str(), L"rb");
#else
    return std::fopen(path, "rb");
#endif
}
