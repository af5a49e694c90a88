/*
 * Hands an error text to the platform's message box, without an owner window.
 */
#include "decoder/error_box.h"

#include "platform/messages.h"

namespace hl::decoder {

void show_error(const std::string &text) { MessageBox(0, text.c_str(), kErrorCaption, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace hl::decoder
