// Writes numbered lines to standard error as fast as it can for a while,
// through the programs' own redirection to stderr.txt beside it
// (app/win32/output_files.h); the Wine test runs two at once and reads back
// every line of both.
//   output_writer NAME SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/win32/output_files.h"
#include "common/write_text.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    redirectOutputs();
    const std::string name = argv[1];
    const DWORD end = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2]) * 1000);
    // Lines of a few lengths, so a write that lands over another shows.
    const std::string padding(97, '.');
    long line = 0;
    // Each line written at once, as the programs write theirs.
    while (GetTickCount() < end) {
        writeText(stderr, name + " " + std::to_string(line) + " " + (padding.c_str() + line % 97) + " end\n");
        ++line;
    }
    writeText(stderr, name + " wrote " + std::to_string(line) + " lines\n");
    return 0;
}
