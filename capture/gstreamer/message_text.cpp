/*
 * Builds a one-line, printable copy of text, walking it one UTF-8 character at a time with GLib's
 * validation and stopping once limit characters have been taken.
 */
#include "message_text.h"

#include <glib.h>

std::string printableExcerpt(const std::string& text, size_t limit)
{
    std::string out;
    size_t characters = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (characters == limit) {
            out += "...";
            break;
        }
        gunichar c = g_utf8_get_char_validated(p, end - p);
        // GLib returns -1 for an invalid sequence and -2 for a cut-off one; stepping one byte
        // picks up again at the next lead byte, and each such byte counts as a character.
        if (c == gunichar(-1) || c == gunichar(-2)) {  // not UTF-8: one byte at a time
            out += '?';
            ++p;
        } else {
            const char* next = g_utf8_next_char(p);
            if (g_unichar_iscntrl(c) || !g_unichar_isprint(c))
                out += c == '\t' ? ' ' : '?';
            else
                out.append(p, next);
            p = next;
        }
        ++characters;
    }
    return out;
}
