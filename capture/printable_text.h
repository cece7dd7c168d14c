#pragma once

#include <cstddef>
#include <string>

// text made fit for one line of a terminal, a log file or a page: bytes that
// are not UTF-8 and control characters (C0, DEL, C1, and the invisible marks
// that turn a line's direction) become '?', a tab a space; a text longer than
// limit characters keeps its start and ends in "...". Device names, file
// names and library messages come from the hardware or the user and can be
// anything.
std::string printableText(const std::string& text, size_t limit = 160);
