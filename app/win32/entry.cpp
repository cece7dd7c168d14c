// The Windows programs' entry point, in place of SDL 1.2's WinMain shim: it
// sends standard output and standard error to "stdout.txt" and "stderr.txt"
// beside the program, as that shim did, and removes a file left empty at
// exit, but no line is ever lost:
//   - where the program's folder cannot be written (a standard user's copy
//     under Program Files), the files go to %LOCALAPPDATA%\Particles, and
//     their first line says why they are there;
//   - a second instance in the same folder adds its lines to the same files
//     instead of emptying them;
//   - the folder is found and the files are opened with the wide API, so any
//     folder name works; the lines are UTF-8.
#include <windows.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

struct Output {
    FILE* stream;
    const wchar_t* name;
    std::wstring path;  // empty while not redirected
    long noteBytes;     // what the note at its top takes
};
Output outputs[] = {{stdout, L"stdout.txt", L"", 0}, {stderr, L"stderr.txt", L"", 0}};

std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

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

std::wstring environmentValue(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, &value[0], size));
    return value;
}

// Whether another instance of the program writes to path now. The answer
// lives as long as this process: a named object per file, held to the end.
bool sharedWithAnotherInstance(const std::wstring& path)
{
    unsigned long long hash = 1469598103934665603ULL;  // FNV-1a of the path, case folded
    for (wchar_t c : path) {
        hash ^= static_cast<unsigned long long>(std::towlower(c));
        hash *= 1099511628211ULL;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\particles-output-%016llx", hash);
    CreateMutexW(nullptr, FALSE, name);
    return GetLastError() == ERROR_ALREADY_EXISTS;
}

// Sends output to name in folder; false when the file cannot be written there.
bool redirect(Output& output, const std::wstring& folder, const std::string& note)
{
    const std::wstring path = folder + L"\\" + output.name;
    const bool shared = sharedWithAnotherInstance(path);
    // The first instance starts the file afresh; later ones add to it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, shared ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    // Appending: two instances' lines go one after the other, never over each other.
    if (!_wfreopen(path.c_str(), L"a", output.stream))
        return false;
    output.path = path;
    if (!note.empty() && !shared) {
        std::fputs(note.c_str(), output.stream);
        std::fflush(output.stream);
        output.noteBytes = std::ftell(output.stream);
    }
    return true;
}

// At exit: a file that holds nothing but its note is removed.
void removeEmptyOutputs()
{
    for (Output& output : outputs) {
        if (output.path.empty())
            continue;
        std::fflush(output.stream);
        std::fseek(output.stream, 0, SEEK_END);
        const long size = std::ftell(output.stream);
        if (size >= 0 && size <= output.noteBytes) {
            std::fclose(output.stream);
            DeleteFileW(output.path.c_str());  // another instance may still hold it: then it stays
        }
    }
}

void redirectOutputs()
{
    const std::wstring folder = programFolder();
    std::wstring elsewhere = environmentValue(L"LOCALAPPDATA");
    if (elsewhere.empty())
        elsewhere = environmentValue(L"TEMP");
    elsewhere += L"\\Particles";
    const std::string note = "These messages are here because the program's folder " + utf8(folder) +
                             " cannot be written.\n";
    for (Output& output : outputs) {
        if (redirect(output, folder, ""))
            continue;
        CreateDirectoryW(elsewhere.c_str(), nullptr);
        redirect(output, elsewhere, note);
    }
    // Lines reach the files as they are written, even if the program is
    // killed (Windows' C library has no line buffering: none at all, then).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::atexit(removeEmptyOutputs);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    redirectOutputs();
    SDL_SetModuleHandle(instance);
    // The programs take no arguments; argv[0] is the program, as C promises.
    std::string program = utf8(programPath());
    char* argv[] = {&program[0], nullptr};
    std::exit(SDL_main(1, argv));
}
