// The message queue, window timers and the loop's hosting interface. Any
// thread may post and wake; one lock guards the queue, the timers and the wake
// hook, and it is never held while a window procedure, a timer procedure or
// the wake hook runs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "common/guard.h"
#include "platform/loop/loop_internal.h"
#include "platform/messages.h"

namespace hl::platform {
namespace {

// A window of 0 marks a timer of the loop itself. Window and id together identify a timer, and due
// is on the 64-bit timeline.
struct window_timer {
    HWND window;
    UINT id;
    UINT elapse;
    TIMERPROC procedure;
    uint64_t due;
    uint64_t order;  // ties between timers due at once go in the order they were set
};

struct loop_state {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<MSG> queue;
    std::vector<window_timer> timers;
    // The host's wake hook and how many calls of it are running: removing or
    // replacing the hook waits for them, so its owner may go away afterwards.
    struct wake_hook {
        std::function<void()> call;
        // Changed only under the loop's mutex, so the wait for it to reach 0 cannot miss a change.
        int running = 0;
    };
    // Shared, because notify still needs the old hook and its count after set_wake_callback has
    // put another in its place.
    std::shared_ptr<wake_hook> wake;
    std::condition_variable wake_finished;
    UINT next_loop_timer_id = 0;
    uint64_t order = 0;
};

loop_state &loop() {
    static loop_state instance;
    return instance;
}

// The pair 0, 0 means no filter.
bool in_range(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// WM_QUIT passes any window filter, so a loop reading for one window still ends, but it must pass
// the message range.
bool matches(const MSG &msg, HWND window, UINT first, UINT last) {
    return (window == 0 || msg.hwnd == window || msg.message == WM_QUIT) && in_range(msg.message, first, last);
}

// Keeps the timer's rhythm when it is a little late and drops missed ticks when it is very late.
// With due 100 and elapse 40, a call at 110 gives 140, while a call at 200 gives 240 and not a
// burst of old ticks.
void reschedule(window_timer &timer, uint64_t now) {
    timer.due += timer.elapse;
    if (timer.due <= now) timer.due = now + timer.elapse;
}

// The earliest timer due at now that passes the filter; timers.end() if none.
std::vector<window_timer>::iterator due_timer(loop_state &s, uint64_t now, HWND window) {
    auto best = s.timers.end();
    for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
        if (it->due > now || (window != 0 && it->window != window)) continue;
        if (best == s.timers.end() || std::tie(it->due, it->order) < std::tie(best->due, best->order)) best = it;
    }
    return best;
}

// Queued messages come first, the oldest match winning. WM_TIMER is made up on the spot from a due
// timer when no queued message matches, so a busy queue holds timers back and ticks do not pile
// up.
bool take_locked(loop_state &s, MSG *msg, HWND window, UINT first, UINT last, bool remove) {
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!matches(*it, window, first, last)) continue;
        *msg = *it;
        if (remove) s.queue.erase(it);
        return true;
    }
    if (!in_range(WM_TIMER, first, last)) return false;
    // This takes the clock's lock inside the loop's lock. The clock calls into the loop only after
    // letting go of its own, and that order must stay to avoid deadlock.
    const uint64_t now = detail::clock_now();
    auto timer = due_timer(s, now, window);
    if (timer == s.timers.end()) return false;
    *msg = MSG{timer->window,           WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure),
               static_cast<DWORD>(now), {}};
    // A mere peek leaves the timer due, so the next call finds it again.
    if (remove) reschedule(*timer, now);
    return true;
}

// Takes over a held lock and returns with it released, so callers must not touch guarded state
// afterwards.
void notify(loop_state &s, std::unique_lock<std::mutex> &lock) {
    const std::shared_ptr<loop_state::wake_hook> wake = s.wake;
    // Counted before the unlock; otherwise set_wake_callback could see 0 and return just before
    // the call starts.
    if (wake) ++wake->running;
    lock.unlock();
    s.changed.notify_all();
    if (!wake) return;
    wake->call();
    lock.lock();
    if (--wake->running == 0) s.wake_finished.notify_all();
    lock.unlock();
}

void post(const MSG &msg) {
    loop_state &s = loop();
    std::unique_lock lock(s.mutex);
    s.queue.push_back(msg);
    notify(s, lock);
}

// Messages for no window and WM_QUIT stay queued for whoever runs the loop.
bool is_window_message(const MSG &msg) { return msg.hwnd != 0 && msg.message != WM_QUIT; }

}  // namespace

namespace detail {

std::optional<uint64_t> earliest_window_timer() {
    loop_state &s = loop();
    std::lock_guard lock(s.mutex);
    std::optional<uint64_t> earliest;
    for (const auto &timer : s.timers)
        if (!earliest || timer.due < *earliest) earliest = timer.due;
    return earliest;
}

bool fire_due_window_timer(uint64_t now) {
    loop_state &s = loop();
    std::unique_lock lock(s.mutex);
    auto it = due_timer(s, now, 0);
    if (it == s.timers.end()) return false;
    // Copied and rescheduled before the unlock: the procedure may set or kill timers, which would
    // make the iterator invalid, and a kill made there must stay in force.
    const window_timer timer = *it;
    reschedule(*it, now);
    lock.unlock();
    // A procedure is called directly, a window without one gets the message sent, and a loop timer
    // without one has its message queued for the loop to fetch.
    if (timer.procedure != nullptr)
        timer.procedure(timer.window, WM_TIMER, timer.id, static_cast<DWORD>(now));
    else if (timer.window != 0)
        SendMessage(timer.window, WM_TIMER, timer.id, 0);
    else
        post(MSG{0, WM_TIMER, timer.id, 0, static_cast<DWORD>(now), {}});
    return true;
}

void dispatch_queued_window_messages() {
    loop_state &s = loop();
    std::unique_lock lock(s.mutex);
    // The count is fixed here, so a handler that posts a new message each time cannot keep this
    // call going forever.
    auto waiting = std::count_if(s.queue.begin(), s.queue.end(), is_window_message);
    while (waiting-- > 0) {
        // Searched afresh each round, because the queue may have changed while the lock was
        // released. Fewer messages may be left than were counted.
        auto it = std::find_if(s.queue.begin(), s.queue.end(), is_window_message);
        if (it == s.queue.end()) break;
        const MSG msg = *it;
        s.queue.erase(it);
        lock.unlock();
        DispatchMessage(&msg);
        lock.lock();
    }
}

void kill_window_timers(HWND window) {
    loop_state &s = loop();
    std::unique_lock lock(s.mutex);
    std::erase_if(s.timers, [&](const window_timer &t) { return t.window == window; });
    // A loop sleeping until one of these timers has to work out its deadline again.
    notify(s, lock);
}

void wake_loop() {
    loop_state &s = loop();
    std::unique_lock lock(s.mutex);
    notify(s, lock);
}

}  // namespace detail

int run() {
    MSG msg{};
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // PostQuitMessage puts the exit code here as a signed value.
    return static_cast<int>(msg.lParam);
}

pump_result pump_pending() {
    loop_state &s = loop();
    std::size_t limit;
    {
        std::lock_guard lock(s.mutex);
        // Bounds the work done for the host: with 3 messages and 2 timers at most 5 are
        // dispatched, even if handlers post more. Timers not yet due add to the limit but yield no
        // message.
        limit = s.queue.size() + s.timers.size();
    }
    pump_result result;
    MSG msg{};
    while (result.dispatched < limit && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            result.quit = true;
            result.exit_code = static_cast<int>(msg.lParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++result.dispatched;
    }
    return result;
}

std::optional<uint32_t> next_timer_deadline() {
    const auto earliest = detail::earliest_window_timer();
    if (!earliest) return std::nullopt;
    // Cut to the 32-bit clock, so compare it with timeGetTime by signed difference.
    return static_cast<uint32_t>(*earliest);
}

// An empty function removes the hook. Must not be called from inside the hook, whose own running
// call would keep the wait from ending.
void set_wake_callback(std::function<void()> wake) {
    loop_state &s = loop();
    std::unique_lock lock(s.mutex);
    std::shared_ptr<loop_state::wake_hook> old = std::move(s.wake);
    if (wake) s.wake = std::make_shared<loop_state::wake_hook>(loop_state::wake_hook{std::move(wake), 0});
    if (old) s.wake_finished.wait(lock, [&] { return old->running == 0; });
}

}  // namespace hl::platform

using namespace hl::platform;

extern "C" {

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (window != 0 && !IsWindow(window)) return FALSE;
        post(MSG{window, message, wparam, lparam, timeGetTime(), {}});
        return TRUE;
    });
}

void PostQuitMessage(int exit_code) {
    hl::guarded<BOOL>(FALSE, [&] {
        post(MSG{0, WM_QUIT, static_cast<WPARAM>(exit_code), exit_code, timeGetTime(), {}});
        return TRUE;
    });
}

BOOL PeekMessage(MSG *msg, HWND window, UINT first, UINT last, UINT remove) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (msg == nullptr) return FALSE;
        loop_state &s = loop();
        std::lock_guard lock(s.mutex);
        return take_locked(s, msg, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
    });
}

BOOL GetMessage(MSG *msg, HWND window, UINT first, UINT last) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (msg == nullptr) return FALSE;
        loop_state &s = loop();
        std::unique_lock lock(s.mutex);
        while (!take_locked(s, msg, window, first, last, true)) {
            std::optional<uint64_t> due;
            if (!detail::clock_is_manual() && in_range(WM_TIMER, first, last))
                for (const auto &timer : s.timers)
                    if ((window == 0 || timer.window == window) && (!due || timer.due < *due)) due = timer.due;
            if (due)
                s.changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(*due)));
            else
                s.changed.wait(lock);
        }
        return msg->message == WM_QUIT ? FALSE : TRUE;
    });
}

BOOL TranslateMessage(const MSG *) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL { return FALSE; });
}

LRESULT DispatchMessage(const MSG *msg) {
    return hl::guarded<LRESULT>(0, [&]() -> LRESULT {
        if (msg == nullptr) return 0;
        if (msg->message == WM_TIMER && msg->lParam != 0) {
            // Only a procedure that belongs to a live timer is called.
            const auto procedure = reinterpret_cast<TIMERPROC>(msg->lParam);
            bool known = false;
            {
                loop_state &s = loop();
                std::lock_guard lock(s.mutex);
                known = std::any_of(s.timers.begin(), s.timers.end(), [&](const window_timer &t) {
                    return t.window == msg->hwnd && t.id == msg->wParam && t.procedure == procedure;
                });
            }
            if (known) procedure(msg->hwnd, WM_TIMER, msg->wParam, timeGetTime());
            return 0;
        }
        return msg->hwnd != 0 ? SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
    });
}

UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC procedure) {
    return hl::guarded<UINT>(0, [&]() -> UINT {
        if (window != 0 && (id == 0 || !IsWindow(window))) return 0;
        loop_state &s = loop();
        std::unique_lock lock(s.mutex);
        auto same = [&](const window_timer &t) { return t.window == window && t.id == id; };
        if (window == 0 && (id == 0 || std::none_of(s.timers.begin(), s.timers.end(), same))) {
            do ++s.next_loop_timer_id;
            while (s.next_loop_timer_id == 0 ||
                   std::any_of(s.timers.begin(), s.timers.end(),
                               [&](const window_timer &t) { return t.window == 0 && t.id == s.next_loop_timer_id; }));
            id = s.next_loop_timer_id;
        }
        std::erase_if(s.timers, same);
        const UINT period = std::max<UINT>(elapse, 1);
        s.timers.push_back(window_timer{window, id, period, procedure, detail::clock_now() + period, ++s.order});
        notify(s, lock);
        return id;
    });
}

BOOL KillTimer(HWND window, UINT id) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        loop_state &s = loop();
        std::unique_lock lock(s.mutex);
        const auto removed =
            std::erase_if(s.timers, [&](const window_timer &t) { return t.window == window && t.id == id; });
        notify(s, lock);
        return removed != 0 ? TRUE : FALSE;
    });
}

}  // extern "C"
