// Multimedia timer events. On the system clock one timer thread sleeps until
// each event's absolute due time on the monotonic clock; with a manual platform
// clock the events ride on the clock's scheduled callbacks instead, so tests
// that advance the clock see every tick.
#include "platform/devices/mmtimer.h"

#include <sys/prctl.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "common/guard.h"

namespace hl::devices {
namespace {

using steady = std::chrono::steady_clock;

struct TimerEvent {
    uint16_t period_ms;
    LPTIMECALLBACK callback;
    uintptr_t user;
    bool periodic;
    bool manual;             // rides on the platform clock
    steady::time_point due;  // system clock
    uint32_t due_ms = 0;     // manual clock
    uint32_t scheduled = 0;  // manual clock: the clock callback's id
};

class Timers {
public:
    ~Timers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    uint16_t set(uint16_t delay, LPTIMECALLBACK callback, uintptr_t user, uint16_t flags) {
        if (delay == 0 || callback == nullptr || (flags & ~TIME_PERIODIC) != 0) return 0;
        TimerEvent event{delay, callback, user, (flags & TIME_PERIODIC) != 0, platform::manual_clock_active(), {}};
        std::lock_guard lock(mutex_);
        const uint16_t id = new_id_locked();
        if (id == 0) return 0;
        if (event.manual) {
            event.due_ms = timeGetTime() + delay;
            event.scheduled = schedule_manual(id, event.due_ms);
        } else {
            event.due = steady::now() + std::chrono::milliseconds(delay);
            if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
        }
        events_.emplace(id, event);
        changed_.notify_all();
        return id;
    }

    MMRESULT kill(uint16_t id) {
        std::unique_lock lock(mutex_);
        auto it = events_.find(id);
        if (it == events_.end()) return MMSYSERR_INVALPARAM;
        const bool manual = it->second.manual;
        const uint32_t scheduled = it->second.scheduled;
        events_.erase(it);
        changed_.notify_all();
        if (manual) {
            lock.unlock();
            platform::cancel_scheduled(scheduled);
            lock.lock();
        }
        // Once killed, the callback must not be running (except in itself).
        finished_.wait(lock, [&] { return running_ != id || runner_ == std::this_thread::get_id(); });
        return MMSYSERR_NOERROR;
    }

private:
    uint16_t new_id_locked() {
        if (events_.size() >= 0xFFFF) return 0;
        do ++next_id_;
        while (next_id_ == 0 || events_.contains(next_id_));
        return next_id_;
    }

    uint32_t schedule_manual(uint16_t id, uint32_t due_ms) {
        return platform::schedule_at(due_ms, [this, id] { fire_manual(id); });
    }

    // Runs the event's callback with the lock released; false when it was killed meanwhile.
    bool run_locked(std::unique_lock<std::mutex> &lock, uint16_t id) {
        const TimerEvent event = events_.at(id);
        running_ = id;
        runner_ = std::this_thread::get_id();
        lock.unlock();
        event.callback(id, 0, event.user, 0, 0);
        lock.lock();
        running_ = 0;
        runner_ = {};
        finished_.notify_all();
        auto it = events_.find(id);
        if (it == events_.end()) return false;
        if (!it->second.periodic) {
            events_.erase(it);
            return false;
        }
        return true;
    }

    void fire_manual(uint16_t id) {
        std::unique_lock lock(mutex_);
        if (!events_.contains(id)) return;
        if (!run_locked(lock, id)) return;
        TimerEvent &event = events_.at(id);
        event.due_ms += event.period_ms;
        event.scheduled = schedule_manual(id, event.due_ms);
    }

    void work() {
        // The kernel may defer a wake-up by the thread's timer slack (50 us by
        // default); the least slack halves the usual lateness.
        prctl(PR_SET_TIMERSLACK, 1ul, 0, 0, 0);
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            auto next = events_.end();
            for (auto it = events_.begin(); it != events_.end(); ++it)
                if (!it->second.manual && (next == events_.end() || it->second.due < next->second.due)) next = it;
            if (next == events_.end()) {
                changed_.wait(lock);
                continue;
            }
            const steady::time_point due = next->second.due;
            if (steady::now() < due) {
                changed_.wait_until(lock, due);
                continue;
            }
            const uint16_t id = next->first;
            if (!run_locked(lock, id)) continue;
            TimerEvent &event = events_.at(id);
            const auto period = std::chrono::milliseconds(event.period_ms);
            event.due += period;
            // After a long stall start afresh rather than firing a burst.
            if (steady::now() - event.due > 10 * period) event.due = steady::now() + period;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable finished_;
    std::map<uint16_t, TimerEvent> events_;
    uint16_t next_id_ = 0;
    uint16_t running_ = 0;
    std::thread::id runner_;
    bool stopping_ = false;
    std::thread worker_;
};

Timers &timers() {
    static Timers instance;
    return instance;
}

}  // namespace
}  // namespace hl::devices

extern "C" {

// Every event gets the timer thread's best accuracy, which is well inside any
// resolution of a millisecond or more.
uint16_t timeSetEvent(uint16_t delay, uint16_t /*resolution*/, LPTIMECALLBACK callback, uintptr_t user,
                      uint16_t flags) {
    return hl::guarded<uint16_t>(0, [&] { return hl::devices::timers().set(delay, callback, user, flags); });
}

MMRESULT timeKillEvent(uint16_t id) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return hl::devices::timers().kill(id); });
}

}  // extern "C"
