/** \file
 * Why CMIDIFILE::LOADFILE refused a file, in the words every caller gives its users (the tool,
 * the Python package). Needs C++20, as song.h does. Any thread. */
#pragma once

#include <cstdio>
#include <string>

#include "midi/song.h"

namespace hl::midi {

/** A chunk id as it can be shown: printable ASCII as it is, any other byte (and '\\' and '"')
 * as \\xNN. */
inline std::string shown_chunk_id(const char (&id)[4]) {
    std::string out;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

/** Why LOADFILE returned 0 for `song`: the foreign chunk it stopped at (from
 * CMIDIFILE::LOADREPORT), else whether any track was read before the damage. */
inline std::string unreadable_reason(const CMIDIFILE &song) {
    const MidiLoadReport &report = song.LOADREPORT;
    if (report.FOREIGNCHUNK) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the chunk \"%s\" at byte %u is not a track; only track chunks may follow the header",
                      shown_chunk_id(report.FOREIGNID).c_str(), report.FOREIGNOFFSET);
        return text;
    }
    return song.GETTRACK(0) ? "not a readable Standard MIDI File (read up to a damaged track)"
                            : "not a readable Standard MIDI File";
}

}  // namespace hl::midi
