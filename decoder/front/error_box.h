// The decoder libraries' one kind of message box.
#pragma once

#include "platform/types.h"

#include <string>

namespace hl::decoder {

inline constexpr const char *kErrorCaption = "MPEG Audio Error";

// A warning box titled "MPEG Audio Error", through the C host's hook when
// one is set, else the platform's message boxes.
void show_error(const std::string &text);

// The C host's presenter of the library's message boxes; null: none.
using MessageBoxHook = int (*)(void *context, HWND owner, const char *text, const char *caption, UINT type);
void set_message_box_hook(MessageBoxHook hook, void *context);

}  // namespace hl::decoder
