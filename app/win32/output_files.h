#pragma once

// Sends standard output and standard error to "stdout.txt" and "stderr.txt"
// beside the program, as SDL 1.2's WinMain shim did, and removes a file left
// empty at exit; but no line is ever lost:
//   - where the program's folder cannot be written (a standard user's copy
//     under Program Files), the files go to %LOCALAPPDATA%\Particles, and
//     their first line says why they are there;
//   - instances that share a file (the same file, known by its identity, not
//     by how its path is spelt) add their lines to it: each line the program
//     writes (common/write_text.h) goes whole to the file's end under a lock
//     all instances take, the first instance empties the file before any
//     other writes, and none removes it while another holds it;
//   - the folder is found and the files are opened with the wide API, so any
//     folder name works; the lines are UTF-8.
void redirectOutputs();

// The folder that holds the running program, whatever the working directory.
#include <string>
std::wstring programFolder();
std::wstring programPath();
