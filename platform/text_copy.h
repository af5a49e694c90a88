// Copying text into a caller's buffer of a given size, always NUL-terminated
// and never past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace hl::platform::detail {

// Returns the characters copied (without the NUL); nothing fits in size 0.
inline std::size_t copy_text(std::string_view text, char *buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace hl::platform::detail
