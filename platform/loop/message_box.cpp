// Message boxes: a host presents them through its hook; without one they are
// written to stderr and answered with their default button.
#include <cstdio>
#include <mutex>
#include <vector>

#include "common/guard.h"
#include "platform/messages.h"

namespace hl::platform {
namespace {

struct hook_state {
    // Guards the hook alone and is held only long enough to store or copy it, never while a box is
    // being shown.
    std::mutex mutex;
    message_box_hook hook;
};

hook_state &hooks() {
    static hook_state instance;
    return instance;
}

int default_answer(UINT type) {
    std::vector<int> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: buttons = {IDRETRY, IDCANCEL}; break;
    default: buttons = {IDOK}; break;
    }
    // The default-button field counts from zero, so it indexes the list directly. MB_YESNOCANCEL |
    // MB_DEFBUTTON2 is 0x0103: the list is yes, no, cancel, the index is 1 and the answer is IDNO.
    // An index past the end, such as button 3 of a MB_YESNO box, falls back to the first button.
    const std::size_t chosen = (type & MB_DEFMASK) >> 8;
    return buttons[chosen < buttons.size() ? chosen : 0];
}

}  // namespace

void set_message_box_hook(message_box_hook hook) {
    hook_state &s = hooks();
    std::lock_guard lock(s.mutex);
    s.hook = std::move(hook);
}

}  // namespace hl::platform

using namespace hl::platform;

extern "C" int MessageBox(HWND owner, const char *text, const char *caption, UINT type) {
    return hl::guarded<int>(0, [&] {
        message_box_hook hook;
        {
            hook_state &s = hooks();
            std::lock_guard lock(s.mutex);
            hook = s.hook;
        }
        const std::string body = text != nullptr ? text : "";
        const std::string title = caption != nullptr ? caption : "Error";
        if (hook) return hook(owner, body, title, type);
        std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
        return default_answer(type);
    });
}
