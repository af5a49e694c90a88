// How the tool speaks: complaints as "harborlark SUBCOMMAND: ...", summaries and progress on
// stderr (stdout carries only data or what was asked for), silenced by -q; and text that came
// from a file or a device made printable as UTF-8.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace hl::cli {

// Set by -q/--quiet, which every subcommand takes.
inline bool &quiet() {
    static bool value = false;
    return value;
}

// Progress bars and live readouts are for a person watching stderr.
inline bool progress_shown() { return !quiet() && isatty(STDERR_FILENO) != 0; }

std::string terminal_text(std::string_view bytes, bool keep_newlines = false);

// One write per message, so that the lines of files encoded at once do not interleave.
inline void vreport(std::string_view command, const char *format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "harborlark %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 terminal_text(text).c_str());
}

// An error or a warning: always shown, even with -q.
[[gnu::format(printf, 2, 3)]] inline void complain(std::string_view command, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vreport(command, format, args);
    va_end(args);
}

// A summary of what was done: stderr, unless -q.
[[gnu::format(printf, 1, 2)]] inline void tell(const char *format, ...) {
    if (quiet()) return;
    va_list args;
    va_start(args, format);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(terminal_text(text, true).c_str(), stderr);
}

// Valid UTF-8 stays as it is; any other byte is taken as Latin-1. Files and devices carry
// names in whatever their maker used, and JSON and terminals want UTF-8.
inline std::string utf8_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool valid = length != 0 && i + length <= bytes.size() && lead != 0xC0 && lead != 0xC1 && lead <= 0xF4;
        for (size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid && length >= 3) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are no UTF-8.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
                valid = false;
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += static_cast<char>(0xC0 | lead >> 6);
            out += static_cast<char>(0x80 | (lead & 0x3F));
            ++i;
        }
    }
    return out;
}

// Text for a terminal: as utf8_text, with control characters (C0, DEL, C1) shown as "?", so
// that a name from a file cannot move the cursor, retitle the window or clear the screen.
// JSON escapes them instead.
inline std::string terminal_text(std::string_view bytes, bool keep_newlines) {
    std::string text = utf8_text(bytes), out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if ((c < 0x20 && !(keep_newlines && c == '\n')) || c == 0x7F || c1) {
            out += '?';
            i += c1 ? 1 : 0;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace hl::cli
