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

// One write per message, so that the lines of files encoded at once do not interleave.
inline void vreport(std::string_view command, const char *format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "harborlark %.*s: %s\n", static_cast<int>(command.size()), command.data(), text);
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
    std::vfprintf(stderr, format, args);
    va_end(args);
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

}  // namespace hl::cli
