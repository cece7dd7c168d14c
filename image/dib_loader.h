#pragma once

#include <cstddef>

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
// returns null after reporting why.
RgbImage* LoadDibImage(const char* path);

// Decodes a BMP already in memory; the same results and messages as LoadDibImage
// except the open failure. Never reads outside bytes[0, size).
RgbImage* decodeDibImage(const unsigned char* bytes, size_t size);

// The number of colour-table entries of a core (12-byte) or info (40-byte) header.
// header must hold the whole header.
unsigned short DibColorCount(const unsigned char* header);

// Writes one loader message, as the loader does; exposed for the decoder's files.
void showDibError(const char* text);

// The text for a file the loader cannot turn into a picture.
extern const char* const dibConversionError;
