#pragma once

// Folders, files, the working directory and the environment for tests, the
// same on Linux and Windows.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A fresh folder in the system's temporary folder, removed with everything in
// it at the end of the test. path is empty if none could be made.
struct TempDir {
    std::string path;
    explicit TempDir(const char* prefix = "particles_test_")
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        std::random_device device;
        std::mt19937 random(device() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100 && path.empty() && !error; ++attempt) {
            const fs::path candidate = base / (prefix + std::to_string(random()));
            if (fs::create_directory(candidate, error))
                path = candidate.string();
        }
    }
    ~TempDir()
    {
        std::error_code error;
        if (!path.empty())
            std::filesystem::remove_all(path, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Writes bytes to path; false if it could not.
inline bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Runs the rest of a scope in another working directory, and goes back at its end.
struct InDirectory {
    std::filesystem::path previous = std::filesystem::current_path();
    bool entered = false;
    explicit InDirectory(const std::string& path)
    {
        std::error_code error;
        std::filesystem::current_path(path, error);
        entered = !error;
    }
    ~InDirectory()
    {
        std::error_code error;  // a destructor must not throw
        std::filesystem::current_path(previous, error);
    }
};

inline void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void clearEnvironment(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes it
#else
    unsetenv(name);
#endif
}
