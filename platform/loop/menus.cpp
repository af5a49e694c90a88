// The menu model: items with a command, a text and their grayed, disabled,
// checked and separator flags. Hosts present it; nothing is drawn here.
#include <mutex>
#include <string>
#include <vector>

#include "common/guard.h"
#include "platform/handle_table.h"
#include "platform/loop/menu_internal.h"
#include "platform/messages.h"
#include "platform/text_copy.h"

namespace hl::platform {
namespace {

// The bits an item stores. Others, such as MF_BYPOSITION, only steer a call and are masked off.
constexpr UINT state_flags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR;
// Returned by the id and state queries when the menu or the item is unknown.
constexpr UINT no_item = 0xFFFF;

struct menu_item {
    UINT flags;
    UINT id;
    std::string text;
};

using menu = std::vector<menu_item>;

// One lock covers the table and the contents of each menu, since the table does no locking itself.
struct menu_state {
    std::mutex mutex;
    detail::handle_table<menu> menus;
};

menu_state &menus() {
    static menu_state instance;
    return instance;
}

menu default_system_menu() {
    return {
        {MF_STRING, SC_RESTORE, "&Restore"},
        {MF_STRING, SC_MOVE, "&Move"},
        {MF_STRING, SC_SIZE, "&Size"},
        {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
        {MF_STRING, SC_MAXIMIZE, "Ma&ximize"},
        {MF_SEPARATOR, 0, ""},
        {MF_STRING, SC_CLOSE, "&Close"},
        {MF_SEPARATOR, 0, ""},
        {MF_STRING, SC_TASKLIST, "S&witch To..."},
    };
}

// A separator loses its id, text and other flags, whatever was passed. A null text is stored as an
// empty one.
menu_item make_item(UINT flags, UINT id, const char *text) {
    if (flags & MF_SEPARATOR) return {MF_SEPARATOR, 0, ""};
    return {static_cast<UINT>(flags & state_flags), id, text != nullptr ? text : ""};
}

// Index of the item named by command or position; -1 when there is none.
int locate(const menu &m, UINT item, UINT flags) {
    // By position, item is a zero-based index, and one equal to the size is already out of range.
    if (flags & MF_BYPOSITION) return item < m.size() ? static_cast<int>(item) : -1;
    // The first match wins. Separators have id 0, so looking up command 0 can find one.
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i].id == item) return static_cast<int>(i);
    return -1;
}

// Runs f(menu, index of the item) under the lock; failure when either is unknown.
template <class R, class F>
R with_item(HMENU handle, UINT item, UINT flags, R failure, F &&f) {
    // The mutex is not recursive, so f must not call another menu function. The menu reference it
    // gets is valid only until it returns.
    menu_state &s = menus();
    std::lock_guard lock(s.mutex);
    menu *m = s.menus.find(handle);
    if (m == nullptr) return failure;
    const int index = locate(*m, item, flags);
    return index < 0 ? failure : f(*m, static_cast<std::size_t>(index));
}

}  // namespace

namespace detail {

HMENU create_system_menu() {
    return guarded<HMENU>(0, [] {
        menu_state &s = menus();
        std::lock_guard lock(s.mutex);
        // Gives 0 when the table is full, the same value guarded returns if an allocation throws.
        return s.menus.insert(default_system_menu());
    });
}

void reset_system_menu(HMENU handle) {
    guarded<bool>(false, [&] {
        menu_state &s = menus();
        std::lock_guard lock(s.mutex);
        // Replaces the items under the same handle, so a handle the host holds stays valid. The
        // new list is built before the assignment, so running out of memory leaves the old items
        // in place.
        if (menu *m = s.menus.find(handle)) *m = default_system_menu();
        return true;
    });
}

// An unknown handle is ignored, so destroying a menu twice does nothing the second time unless its
// number has been reused.
void destroy_menu(HMENU handle) {
    menu_state &s = menus();
    std::lock_guard lock(s.mutex);
    s.menus.erase(handle);
}

}  // namespace detail
}  // namespace hl::platform

using namespace hl::platform;

extern "C" {

BOOL DeleteMenu(HMENU handle, UINT item, UINT flags) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        return with_item<BOOL>(handle, item, flags, FALSE, [](menu &m, std::size_t i) {
            m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
            return TRUE;
        });
    });
}

BOOL RemoveMenu(HMENU handle, UINT item, UINT flags) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL { return DeleteMenu(handle, item, flags); });
}

BOOL AppendMenu(HMENU handle, UINT flags, UINT id, const char *text) {
    return hl::guarded<BOOL>(FALSE, [&] {
        menu_state &s = menus();
        std::lock_guard lock(s.mutex);
        menu *m = s.menus.find(handle);
        if (m == nullptr) return FALSE;
        m->push_back(make_item(flags, id, text));
        return TRUE;
    });
}

BOOL InsertMenu(HMENU handle, UINT item, UINT flags, UINT id, const char *text) {
    return hl::guarded<BOOL>(FALSE, [&] {
        menu_state &s = menus();
        std::lock_guard lock(s.mutex);
        menu *m = s.menus.find(handle);
        if (m == nullptr) return FALSE;
        const int index = locate(*m, item, flags);
        // A position past the end appends; an unknown command fails.
        if (index < 0 && !(flags & MF_BYPOSITION)) return FALSE;
        const auto where = index < 0 ? m->end() : m->begin() + index;
        m->insert(where, make_item(flags, id, text));
        return TRUE;
    });
}

BOOL ModifyMenu(HMENU handle, UINT item, UINT flags, UINT id, const char *text) {
    return hl::guarded<BOOL>(FALSE, [&] {
        return with_item<BOOL>(handle, item, flags, FALSE, [&](menu &m, std::size_t i) {
            m[i] = make_item(flags, id, text);
            return TRUE;
        });
    });
}

int EnableMenuItem(HMENU handle, UINT item, UINT flags) {
    return hl::guarded<int>(-1, [&]() -> int {
        return with_item<int>(handle, item, flags, -1, [&](menu &m, std::size_t i) {
            const UINT before = m[i].flags & (MF_GRAYED | MF_DISABLED);
            m[i].flags =
                static_cast<UINT>((m[i].flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED)));
            return static_cast<int>(before);
        });
    });
}

int CheckMenuItem(HMENU handle, UINT item, UINT flags) {
    return hl::guarded<int>(-1, [&]() -> int {
        return with_item<int>(handle, item, flags, -1, [&](menu &m, std::size_t i) {
            const UINT before = m[i].flags & MF_CHECKED;
            m[i].flags = static_cast<UINT>((m[i].flags & ~MF_CHECKED) | (flags & MF_CHECKED));
            return static_cast<int>(before);
        });
    });
}

int GetMenuItemCount(HMENU handle) {
    return hl::guarded<int>(-1, [&]() -> int {
        menu_state &s = menus();
        std::lock_guard lock(s.mutex);
        const menu *m = s.menus.find(handle);
        return m == nullptr ? -1 : static_cast<int>(m->size());
    });
}

UINT GetMenuItemID(HMENU handle, int position) {
    return hl::guarded<UINT>(no_item, [&]() -> UINT {
        if (position < 0) return no_item;
        return with_item<UINT>(handle, static_cast<UINT>(position), MF_BYPOSITION, no_item,
                               [](menu &m, std::size_t i) { return m[i].id; });
    });
}

int GetMenuString(HMENU handle, UINT item, char *buffer, int size, UINT flags) {
    return hl::guarded<int>(0, [&]() -> int {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return with_item<int>(handle, item, flags, 0, [&](menu &m, std::size_t i) {
            if (buffer == nullptr || size <= 0) return static_cast<int>(m[i].text.size());
            return static_cast<int>(detail::copy_text(m[i].text, buffer, static_cast<std::size_t>(size)));
        });
    });
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
    return hl::guarded<UINT>(no_item, [&]() -> UINT {
        return with_item<UINT>(handle, item, flags, no_item, [](menu &m, std::size_t i) { return m[i].flags; });
    });
}

}  // extern "C"
