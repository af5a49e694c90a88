// The two time texts: minutes ("MM.SS.HH", milliseconds) and bars
// ("AA.BB.CC.DD", ticks), and their parser.
#include <cctype>
#include <cstdio>

#include "midi/song.h"

namespace {

// Quotient and remainder; a divisor of 0 (a division or beats per bar of 0, or
// a product that wrapped to 0) leaves the whole value in the remainder.
uint32_t quotient(uint32_t value, uint32_t divisor) { return divisor ? value / divisor : 0; }
uint32_t remainder(uint32_t value, uint32_t divisor) { return divisor ? value % divisor : value; }

}  // namespace

void CMIDIFILE::GETTIMESTRING(uint32_t value, char *buffer, uint16_t size) const {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (TIMEFORMAT == 0) {
        std::snprintf(buffer, size, "%02u.%02u.%02u", (value / 60000) % 60, (value / 1000) % 60, (value % 1000) / 10);
    } else if (TIMEFORMAT == 1) {
        const uint32_t d = DIVISION, n = static_cast<uint16_t>(BEATSPERBAR);
        const uint32_t group = d * n * n, bar = d * n, quarter = d;
        const uint32_t a = quotient(value, group), r1 = remainder(value, group);
        const uint32_t b = quotient(r1, bar), r2 = remainder(r1, bar);
        const uint32_t c = quotient(r2, quarter);
        const uint32_t ninety_sixths = quotient(remainder(r2, quarter) * 96, quarter);
        std::snprintf(buffer, size, "%02u.%02u.%02u.%02u", a + 1, b + 1, c + 1, ninety_sixths);
    }
}

uint32_t CMIDIFILE::GETTIMEFROMSTRING(const char *text) const {
    uint32_t numbers[4] = {0, 0, 0, 0};
    int count = 0;
    for (const char *p = text ? text : ""; *p && count < 4;) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        uint32_t value = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
        numbers[count++] = value;
    }
    const auto [a, b, c, dd] = numbers;
    if (TIMEFORMAT == 0) return a * 60000 + b * 1000 + c * 10;
    if (TIMEFORMAT != 1) return 0;
    const uint32_t d = DIVISION, n = static_cast<uint16_t>(BEATSPERBAR);
    return d * n * (n * (a - 1) + (b - 1)) + d * (c - 1) + dd * d / 96;
}
