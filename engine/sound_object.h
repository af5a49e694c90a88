// What recorders and players share: a 16-bit handle and the parameter interface.
#pragma once

#include <cstdint>
#include <memory>

#include "common/records.h"
#include "common/status.h"
#include "platform/types.h"

namespace hl::engine {

inline constexpr UINT kPollMs = 55;  // the polling timer of recordings and playbacks

class SoundObject {
public:
    SoundObject(HWND notify_window, uint16_t user_value) : notify_window_(notify_window), user_value_(user_value) {}
    virtual ~SoundObject() = default;
    SoundObject(const SoundObject &) = delete;
    SoundObject &operator=(const SoundObject &) = delete;

    virtual uint16_t file_type() const = 0;
    virtual Status set_parameter(RecorderParameter *parameter) = 0;
    virtual Status get_parameter(RecorderParameter *parameter) = 0;
    // The polling timer of this object fired.
    virtual void on_timer() = 0;
    // The process is exiting and the object will not be destroyed: remove what it
    // would otherwise leave behind on disk. Touches no platform service.
    virtual void leave_at_exit() noexcept {}

    uint16_t handle() const { return handle_; }
    void set_handle(uint16_t handle) { handle_ = handle; }
    HWND notify_window() const { return notify_window_; }
    uint16_t user_value() const { return user_value_; }
    UINT timer() const { return timer_; }

protected:
    // Starts the repeating poll with `procedure`; false when no timer is available.
    bool start_timer(void (*procedure)(HWND, UINT, UINT, DWORD));
    void kill_timer();
    // Posts the stop notification, if one was asked for.
    void notify(uint16_t word_parameter) const;

    uint16_t notify_message_ = 0;

private:
    uint16_t handle_ = 0;
    HWND notify_window_;
    uint16_t user_value_;
    UINT timer_ = 0;
};

// The table of live objects. Handles are never 0 and are not reused until the counter wraps.
uint16_t register_object(std::unique_ptr<SoundObject> object);  // 0 when the table is full
SoundObject *find_object(uint16_t handle);
template <class T>
T *find_as(uint16_t handle) {
    return dynamic_cast<T *>(find_object(handle));
}
// The object whose polling timer has this id on this window.
SoundObject *find_by_timer(HWND window, UINT timer_id);
// Removes the object from the table, then runs its destructor (at exit: only
// leave_at_exit, since the services a destructor needs may be gone).
void destroy_object(uint16_t handle);

}  // namespace hl::engine
