#include "engine/sound_object.h"

#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace hl::engine {

namespace {

struct object_table {
    std::map<uint16_t, std::unique_ptr<SoundObject>> live;
    // Objects deleted once the process exits; kept, not destroyed.
    std::vector<std::unique_ptr<SoundObject>> retired;
    bool exiting = false;
};

// Never destroyed: hosts and other libraries may still delete objects from their
// own exit-time destructors, in any order.
object_table &engine_table() {
    static auto *instance = new object_table;
    return *instance;
}

std::map<uint16_t, std::unique_ptr<SoundObject>> &objects() { return engine_table().live; }

// At exit the objects are not destroyed, since the platform services their destructors
// call may be gone already; they only remove what they would leave on disk.
struct exit_cleanup {
    ~exit_cleanup() {
        object_table &t = engine_table();
        t.exiting = true;
        for (auto &[handle, object] : t.live) object->leave_at_exit();
    }
} cleanup_at_exit;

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
    if (engine_table().exiting) {
        object->leave_at_exit();
        try {
            engine_table().retired.push_back(std::move(object));
        } catch (const std::bad_alloc &) {
            (void)object.release();  // the process is ending; never run its destructor now
        }
        return;
    }
    object.reset();
}

}  // namespace hl::engine
