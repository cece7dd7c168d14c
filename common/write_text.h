#pragma once

#include <cstdio>
#include <string>

// Writes text to stream at once, so that no other writer's text comes into
// the middle of a line (the C library writes a formatted line in pieces).
// Where a platform shares the stream's file with other instances of the
// program (Windows' stdout.txt and stderr.txt), it sets sharedTextWriter,
// which puts the text whole at the end of that file.
void writeText(FILE* stream, const std::string& text);

extern void (*sharedTextWriter)(FILE* stream, const std::string& text);
