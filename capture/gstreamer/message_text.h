#pragma once

#include <string>

// text made fit for one line of a terminal: control characters and bytes that
// are not UTF-8 become '?', and a text longer than limit characters keeps its
// start and ends in "...". Source descriptions and device names come from the
// user or the hardware and can be anything.
std::string printableExcerpt(const std::string& text, size_t limit = 160);
