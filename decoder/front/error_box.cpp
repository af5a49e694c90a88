#include "decoder/front/error_box.h"

#include "platform/messages.h"

namespace hl::decoder {
namespace {

// One per library: the front is linked into each.
MessageBoxHook host_hook = nullptr;
void *host_context = nullptr;

}  // namespace

void set_message_box_hook(MessageBoxHook hook, void *context) {
    host_hook = hook;
    host_context = context;
}

void show_error(const std::string &text) {
    constexpr UINT kType = MB_OK | MB_ICONEXCLAMATION;
    if (host_hook != nullptr) {
        host_hook(host_context, 0, text.c_str(), kErrorCaption, kType);
        return;
    }
    MessageBox(0, text.c_str(), kErrorCaption, kType);
}

}  // namespace hl::decoder
