// The decoder libraries' one kind of message box.
#pragma once

#include <string>

namespace hl::decoder {

inline constexpr const char *kErrorCaption = "MPEG Audio Error";

// A warning box titled "MPEG Audio Error", through the platform's host hook.
void show_error(const std::string &text);

}  // namespace hl::decoder
