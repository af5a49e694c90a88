#include "engine/sound_object.h"

#include <map>
#include <utility>

#include "platform/messages.h"

namespace hl::engine {

namespace {

std::map<uint16_t, std::unique_ptr<SoundObject>> &objects() {
    static std::map<uint16_t, std::unique_ptr<SoundObject>> table;
    return table;
}

// A poll timer's id is the object's handle on the caller's window, where the caller keeps its
// own timers, usually numbered from 1. Handles are therefore taken from above that range.
constexpr uint16_t kFirstHandle = 0x1000;
uint16_t last_handle = kFirstHandle - 1;

}  // namespace

bool SoundObject::start_timer(void (*procedure)(HWND, UINT, UINT, DWORD)) {
    // With a window the id is the handle. Without one the loop picks a fresh id for 0, whereas
    // the handle could name another object's timer and would replace it.
    timer_ = SetTimer(notify_window_, notify_window_ != 0 ? handle_ : 0, kPollMs, procedure);
    return timer_ != 0;
}

void SoundObject::kill_timer() {
    if (timer_ != 0) KillTimer(notify_window_, std::exchange(timer_, 0));
}

void SoundObject::notify(uint16_t word_parameter) const {
    if (notify_message_ != 0) PostMessage(notify_window_, notify_message_, word_parameter, user_value_);
}

uint16_t register_object(std::unique_ptr<SoundObject> object) {
    auto &table = objects();
    if (table.size() >= 0x10000u - kFirstHandle) return 0;
    do {
        last_handle = last_handle == 0xFFFF ? kFirstHandle : static_cast<uint16_t>(last_handle + 1);
    } while (table.count(last_handle) != 0);
    object->set_handle(last_handle);
    table.emplace(last_handle, std::move(object));
    return last_handle;
}

SoundObject *find_object(uint16_t handle) {
    auto &table = objects();
    auto found = table.find(handle);
    return found == table.end() ? nullptr : found->second.get();
}

SoundObject *find_by_timer(HWND window, UINT timer_id) {
    SoundObject *object = find_object(timer_id);
    if (object != nullptr && object->timer() == timer_id && object->notify_window() == window) return object;
    for (auto &[handle, candidate] : objects())
        if (candidate->timer() == timer_id && candidate->notify_window() == window) return candidate.get();
    return nullptr;
}

void destroy_object(uint16_t handle) {
    auto &table = objects();
    auto found = table.find(handle);
    if (found == table.end()) return;
    // Out of the table first: a recorder's destructor destroys its player in turn.
    std::unique_ptr<SoundObject> object = std::move(found->second);
    table.erase(found);
    object.reset();
}

}  // namespace hl::engine
