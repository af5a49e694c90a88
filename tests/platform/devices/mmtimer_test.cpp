// The multimedia timer, on the system clock and on a manual one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/mmtimer.h"

namespace {

// What one timer event's callback records; the event's user argument carries its address, so it
// must outlive the event. The count is atomic because the test reads it while the event may be
// ticking on another thread.
struct Ticks {
    std::atomic<int> count{0};
    std::vector<std::chrono::steady_clock::time_point> times;  // only while count < capacity
    uint16_t kill_at = 0;                                      // kills its own event on this tick
    uint16_t id = 0;
};

void tick(uint16_t id, uint16_t message, uintptr_t user, uint32_t, uint32_t) {
    auto *ticks = reinterpret_cast<Ticks *>(user);
    EXPECT_EQ(message, 0);
    const int n = ++ticks->count;
    // Staying within the reserved capacity means push_back never reallocates. With 200 reserved,
    // tick 200 is the last one stored.
    if (static_cast<size_t>(n) <= ticks->times.capacity()) ticks->times.push_back(std::chrono::steady_clock::now());
    // Counting starts at 1, so the default kill_at of 0 does not match the first ticks and the
    // event runs on.
    if (n == ticks->kill_at) {
        EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    }
}

TEST(MmTimer, PeriodicEventKeepsItsPeriodOnTheSystemClock) {
    Ticks ticks;
    ticks.times.reserve(200);
    // Taken before the event exists, so the elapsed time covers the event's whole life and the
    // upper bound below holds.
    const auto start = std::chrono::steady_clock::now();
    const uint16_t id = timeSetEvent(2, 1, tick, reinterpret_cast<uintptr_t>(&ticks), TIME_PERIODIC);
    ASSERT_NE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    const int after_kill = ticks.count;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // About one tick per 2 ms of what the sleep really took; the machine may
    // stall now and then, never run ahead.
    EXPECT_GE(after_kill, 120);
    // If the sleep took exactly 300 ms, at most 151 ticks are allowed.
    EXPECT_LE(after_kill, elapsed.count() / 2 + 1);
    // Tick 0 is due 2 ms after the start, tick 1 after 4 ms, and so on. Late ticks pass, early
    // ones fail.
    for (size_t i = 0; i < ticks.times.size(); ++i)
        EXPECT_GE(ticks.times[i] - start, std::chrono::milliseconds(2 * (i + 1))) << "tick " << i << " came early";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.count, after_kill) << "a killed event ticked again";
    // The first kill retired the id, so a second one no longer finds it.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, EventsRideOnAManualClock) {
    hl::platform::use_manual_clock(0);
    Ticks periodic, once, self_killing;
    self_killing.kill_at = 3;
    const uint16_t p = timeSetEvent(2, 1, tick, reinterpret_cast<uintptr_t>(&periodic), TIME_PERIODIC);
    const uint16_t o = timeSetEvent(5, 0, tick, reinterpret_cast<uintptr_t>(&once), TIME_ONESHOT);
    const uint16_t s = timeSetEvent(1, 0, tick, reinterpret_cast<uintptr_t>(&self_killing), TIME_PERIODIC);
    ASSERT_NE(p, 0);
    ASSERT_NE(o, 0);
    ASSERT_NE(s, 0);
    hl::platform::advance_clock(1);
    EXPECT_EQ(periodic.count, 0);
    // The clock now stands at 20 ms, and this one step delivers all that fell due on the way: ten
    // ticks of the 2 ms event, the one-shot at 5 ms, and three ticks of the 1 ms event before it
    // kills itself.
    hl::platform::advance_clock(19);
    EXPECT_EQ(periodic.count, 10);
    EXPECT_EQ(once.count, 1);
    EXPECT_EQ(self_killing.count, 3);
    EXPECT_EQ(timeKillEvent(o), MMSYSERR_INVALPARAM);  // a one-shot event is gone once fired
    EXPECT_EQ(timeKillEvent(p), MMSYSERR_NOERROR);
    hl::platform::advance_clock(10);
    EXPECT_EQ(periodic.count, 10);
    hl::platform::use_system_clock();
}

TEST(MmTimer, BadArgumentsMakeNoEvent) {
    Ticks ticks;
    // A zero delay, a missing callback and the flag value 0x80 are each refused with id 0, which
    // is therefore no event that could be killed.
    EXPECT_EQ(timeSetEvent(0, 0, tick, reinterpret_cast<uintptr_t>(&ticks), TIME_PERIODIC), 0);
    EXPECT_EQ(timeSetEvent(2, 0, nullptr, 0, TIME_PERIODIC), 0);
    EXPECT_EQ(timeSetEvent(2, 0, tick, reinterpret_cast<uintptr_t>(&ticks), 0x80), 0);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
}

}  // namespace
