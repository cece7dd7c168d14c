#include "output_files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "common/win32/wide_text.h"
#include "common/write_text.h"

namespace {

struct Output {
    FILE* stream;
    const wchar_t* name;
    std::wstring path;  // empty while not redirected
    HANDLE file = INVALID_HANDLE_VALUE;
    long long noteBytes = 0;  // what the note at its top takes
};
Output outputs[] = {{stdout, L"stdout.txt", L""}, {stderr, L"stderr.txt", L""}};

long long fileSize(HANDLE file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// A mutex named for the file itself (its volume and index), so that every
// instance writing to it meets the same one whatever path led there. Created
// owned: the caller holds it until the file is ready for others.
HANDLE mutexFor(HANDLE file, bool* first)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return nullptr;
    wchar_t name[96];
    swprintf(name, 96, L"Local\\particles-output-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
             info.nFileIndexHigh, info.nFileIndexLow);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    *first = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    if (mutex && !*first)
        WaitForSingleObject(mutex, INFINITE);  // the first has emptied the file by now
    return mutex;
}

// Appends text whole to file: under a lock that every instance takes, at the
// end as it is then. (An append-only handle would do it alone on Windows;
// Wine writes such a handle at its own position, over another's line.)
void appendWhole(HANDLE file, const std::string& text)
{
    // The lock is on one byte far past any end the file will have.
    OVERLAPPED lock = {};
    lock.Offset = 0xfffffffe;
    lock.OffsetHigh = 0x7fffffff;
    const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock);
    LARGE_INTEGER end = {};
    SetFilePointerEx(file, end, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (locked)
        UnlockFileEx(file, 0, 1, 0, &lock);
}

// The programs' lines (common/write_text.h), as the C library's text mode
// writes them (CRLF), each whole at the end of a shared file.
void writeShared(FILE* stream, const std::string& text)
{
    for (Output& output : outputs) {
        if (output.stream != stream || output.path.empty())
            continue;
        std::fflush(stream);  // what the C library holds goes first
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        appendWhole(output.file, crlf);
        return;
    }
    std::fputs(text.c_str(), stream);
}

// Sends output to name in folder; false when the file cannot be written there.
bool redirect(Output& output, const std::wstring& folder, const std::string& note)
{
    const std::wstring path = folder + L"\\" + output.name;
    // No FILE_SHARE_DELETE: nobody removes it while another instance holds it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool first = false;
    HANDLE mutex = mutexFor(file, &first);
    if (first) {
        // The first instance starts the file afresh, before any other writes to it.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        if (!note.empty())
            appendWhole(file, note);
    }
    if (mutex)
        ReleaseMutex(mutex);  // held, not closed, to the end: the name lives while any instance does

    // The C library's stream on the same handle; a program without a
    // console starts with none behind stdout and stderr.
    HANDLE duplicate;
    if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        duplicate = INVALID_HANDLE_VALUE;
    const int fd = duplicate == INVALID_HANDLE_VALUE
                       ? -1
                       : _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_WRONLY | _O_TEXT);
    if (fd < 0 || !_wfreopen(L"NUL", L"w", output.stream) || _dup2(fd, _fileno(output.stream)) != 0) {
        if (fd >= 0)
            _close(fd);
        CloseHandle(file);
        return false;
    }
    _close(fd);
    output.path = path;
    output.file = file;
    output.noteBytes = first ? static_cast<long long>(note.size()) : 0;
    return true;
}

// At exit: a file that holds nothing but its note is removed, unless another
// instance still holds it (the removal then fails, as it should).
void removeEmptyOutputs()
{
    for (Output& output : outputs) {
        if (output.path.empty())
            continue;
        std::fflush(output.stream);
        const long long size = fileSize(output.file);
        if (size < 0 || size > output.noteBytes)
            continue;
        std::fclose(output.stream);
        CloseHandle(output.file);
        DeleteFileW(output.path.c_str());
    }
}

}  // namespace

std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // a long path
    }
}

std::wstring programFolder()
{
    const std::wstring path = programPath();
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

void redirectOutputs()
{
    const std::wstring folder = programFolder();
    std::wstring elsewhere = environmentValue(L"LOCALAPPDATA");
    if (elsewhere.empty())
        elsewhere = environmentValue(L"TEMP");
    elsewhere += L"\\Particles";
    const std::string note = "These messages are here because the program's folder " + utf8(folder) +
                             " cannot be written.\r\n";
    for (Output& output : outputs) {
        if (redirect(output, folder, ""))
            continue;
        CreateDirectoryW(elsewhere.c_str(), nullptr);
        redirect(output, elsewhere, note);
    }
    // Lines reach the files as they are written, even if the program is
    // killed (Windows' C library has no line buffering: none at all, then),
    // each call of the C library's printing one write.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    sharedTextWriter = writeShared;
    std::atexit(removeEmptyOutputs);
}
