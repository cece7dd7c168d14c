#pragma once

#include <cstddef>

#include "dib_decode.h"
#include "rgb_image.h"

// While true (the default) the loader reports each failure through
// dibErrorReporter.
extern bool showDibErrors;

// Where the loader's failures go: a box titled "Error" on Windows, one line
// "Error: <text>" on standard error elsewhere. Tests on Windows take the line.
extern void (*dibErrorReporter)(const char* text);
void writeDibErrorLine(const char* text);
void showDibErrorBox(const char* text);  // Windows only: image/win32/dib_error_box.cpp

// Reads a BMP file (with or without its "BM" file header) into a new image, or
// returns null after reporting why, once. path is UTF-8.
RgbImage* LoadDibImage(const char* path);

// Decodes a BMP already in memory (dib_decode.h) and reports a failure as
// LoadDibImage does.
RgbImage* decodeDibImage(const unsigned char* bytes, size_t size);
