#include "common/guard.h"
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/loop/loop_internal.h"

namespace hl::platform {
namespace {

// Milliseconds since the steady clock's epoch, so the worker and the message loop can turn a
// deadline back into a time_point and sleep until it.
uint64_t system_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Scheduled callbacks, run by a thread of their own on the system clock and by
// advance_clock on the manual clock.
class clock_state {
public:
    // The flag is set under the lock, so the worker cannot test it, miss the notification and then
    // sleep for good. The join must come while the other members still exist.
    ~clock_state() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    uint64_t now() {
        std::lock_guard lock(mutex_);
        return now_locked();
    }

    bool manual() {
        std::lock_guard lock(mutex_);
        return manual_;
    }

    void set_manual(bool manual, uint64_t start) {
        {
            std::lock_guard lock(mutex_);
            manual_ = manual;
            manual_now_ = start;
        }
        changed_.notify_all();
    }

    // Moves forward only: an overdue deadline passed by advance_clock leaves the time as it is.
    void set_manual_now(uint64_t now) {
        std::lock_guard lock(mutex_);
        if (now > manual_now_) manual_now_ = now;
    }

    uint32_t schedule(uint32_t when_ms, clock_callback fn) {
        std::lock_guard lock(mutex_);
        const uint64_t now = now_locked();
        // The signed 32-bit difference places the reading within about 24 days of now, on either
        // side of the wrap. With now 0xFFFFFFF0 and when_ms 0x10 the difference is 32, giving
        // 0x100000010 and not a moment far in the past.
        const uint64_t when = now + static_cast<int32_t>(when_ms - static_cast<uint32_t>(now));
        // 0 is kept free to mean that nothing is running, and after a wrap an id still pending is
        // passed over.
        do ++next_id_;
        while (next_id_ == 0 || by_id_.contains(next_id_));
        const uint32_t id = next_id_;
        const key k{when, ++sequence_, id};
        queue_.emplace(k, std::move(fn));
        by_id_.emplace(id, k);
        // The worker starts with the first callback, even on the manual clock, where it just
        // waits. It cannot touch the queue until this method releases the lock.
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
        changed_.notify_all();
        return id;
    }

    // A pending callback is dropped at once. One that has already left the queue is waited for, so
    // the caller may then release what it uses.
    void cancel(uint32_t id) {
        std::unique_lock lock(mutex_);
        if (auto it = by_id_.find(id); it != by_id_.end()) {
            queue_.erase(it->second);
            by_id_.erase(it);
            return;
        }
        // A callback that cancels itself must not wait, as it would be waiting for its own return.
        finished_.wait(lock, [&] { return running_id_ != id || running_thread_ == std::this_thread::get_id(); });
    }

    std::optional<uint64_t> earliest() {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        return std::get<0>(queue_.begin()->first);
    }

    // Runs the earliest callback due at now; false when none is.
    bool run_due(uint64_t now) {
        std::unique_lock lock(mutex_);
        return run_due_locked(lock, now);
    }

private:
    using key = std::tuple<uint64_t, uint64_t, uint32_t>;  // when, order of scheduling, id

    uint64_t now_locked() const { return manual_ ? manual_now_ : system_ms(); }

    bool run_due_locked(std::unique_lock<std::mutex> &lock, uint64_t now) {
        if (queue_.empty() || std::get<0>(queue_.begin()->first) > now) return false;
        // Extracting the node keeps the callback alive outside the map. With its id gone from
        // by_id_ too, a cancel from now on takes the waiting path.
        auto node = queue_.extract(queue_.begin());
        const uint32_t id = std::get<2>(node.key());
        by_id_.erase(id);
        running_id_ = id;
        running_thread_ = std::this_thread::get_id();
        // Unlocked so that the callback can read the clock, schedule or cancel without deadlock.
        lock.unlock();
        node.mapped()();
        lock.lock();
        running_id_ = 0;
        running_thread_ = {};
        finished_.notify_all();
        return true;
    }

    void work() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // On the manual clock the queue belongs to advance_clock. Each wake goes back to the
            // top, as the mode, the queue or the stop flag may have changed.
            if (manual_ || queue_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const uint64_t when = std::get<0>(queue_.begin()->first);
            if (when > system_ms()) {
                // A new callback or a change of mode ends this sleep early, and the earliest
                // deadline is then read afresh.
                changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(when)));
                continue;
            }
            run_due_locked(lock, system_ms());
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable finished_;
    bool manual_ = false;
    uint64_t manual_now_ = 0;
    std::map<key, clock_callback> queue_;
    // Holds the same entries as queue_, so both must change under one lock.
    std::map<uint32_t, key> by_id_;
    uint32_t next_id_ = 0;
    uint64_t sequence_ = 0;
    uint32_t running_id_ = 0;
    std::thread::id running_thread_;
    bool stopping_ = false;
    std::thread worker_;
};

clock_state &state() {
    static clock_state instance;
    return instance;
}

}  // namespace

namespace detail {

uint64_t clock_now() { return state().now(); }
bool clock_is_manual() { return state().manual(); }

}  // namespace detail

// The loop is woken because a GetMessage sleeping until a system-clock deadline must now wait
// without one.
void use_manual_clock(uint32_t start_ms) {
    state().set_manual(true, start_ms);
    detail::wake_loop();
}

void use_system_clock() {
    state().set_manual(false, 0);
    detail::wake_loop();
}

bool manual_clock_active() { return state().manual(); }

// Stops at each deadline up to the target, so code that runs there reads its own due time.
// Advancing from 0 by 100 with a callback at 30 and a 40 ms timer set at 0 gives stops at 30, 40
// and 80, then 100.
void advance_clock(uint32_t ms) {
    clock_state &clock = state();
    if (!clock.manual()) return;
    const uint64_t target = clock.now() + ms;
    for (;;) {
        // Comes before the deadlines are read, since a handler may add or remove some. At equal
        // times the callback goes before the timer.
        detail::dispatch_queued_window_messages();
        const auto callback = clock.earliest();
        const auto timer = detail::earliest_window_timer();
        const bool callback_next = callback && *callback <= target && (!timer || *callback <= *timer);
        const bool timer_next = !callback_next && timer && *timer <= target;
        if (callback_next) {
            clock.set_manual_now(*callback);
            clock.run_due(clock.now());
        } else if (timer_next) {
            clock.set_manual_now(*timer);
            detail::fire_due_window_timer(clock.now());
        } else {
            break;
        }
    }
    clock.set_manual_now(target);
    detail::dispatch_queued_window_messages();
}

uint32_t schedule_at(uint32_t when_ms, clock_callback fn) { return state().schedule(when_ms, std::move(fn)); }

void cancel_scheduled(uint32_t id) { state().cancel(id); }

}  // namespace hl::platform

extern "C" {

DWORD timeGetTime() {
    return hl::guarded<DWORD>(0, [&]() -> DWORD { return static_cast<DWORD>(hl::platform::detail::clock_now()); });
}
DWORD GetTickCount() {
    return hl::guarded<DWORD>(0, [&]() -> DWORD { return timeGetTime(); });
}

}  // extern "C"
