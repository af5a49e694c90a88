// Play times as people read them: minutes, seconds and tenths, "m:ss.t".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Tenths are cut, not rounded, so an elapsed time never shows more than has passed.
inline std::string play_time_text(uint32_t ms) {
    const uint32_t tenths = ms / 100;
    char text[24];
    std::snprintf(text, sizeof text, "%u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}
