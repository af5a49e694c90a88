// How late the 2 ms periodic multimedia timer wakes, over 10 s: median, 99th
// percentile and maximum, in microseconds after each tick's due time, with the
// 1 ms resolution MIDI playback asks for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/devices/mmtimer.h"

namespace {

using steady = std::chrono::steady_clock;
// Must match the 2 ms passed to timeSetEvent, since the due times are computed from it.
constexpr auto period = std::chrono::milliseconds(2);
constexpr auto run_time = std::chrono::seconds(10);

struct Ticks {
    std::vector<steady::time_point> times;
};

// Drops ticks once the reserved room is used up, so the vector never reallocates inside the
// callback.
void tick(uint16_t, uint16_t, uintptr_t user, uint32_t, uint32_t) {
    auto *ticks = reinterpret_cast<Ticks *>(user);
    if (ticks->times.size() < ticks->times.capacity()) ticks->times.push_back(steady::now());
}

void periodic_timer_lateness(benchmark::State &state) {
    for (auto _ : state) {
        Ticks ticks;
        // 10 s at 2 ms is 5000 ticks, with 100 to spare.
        ticks.times.reserve(run_time / period + 100);
        const steady::time_point start = steady::now();
        const uint16_t id = timeSetEvent(2, 1, tick, reinterpret_cast<uintptr_t>(&ticks), TIME_PERIODIC);
        if (id == 0) {
            state.SkipWithError("timeSetEvent failed");
            return;
        }
        std::this_thread::sleep_for(run_time);
        // The callback holds the address of ticks, so the timer is stopped before the times are
        // read and the object goes away.
        timeKillEvent(id);

        std::vector<double> late_us;
        for (size_t i = 0; i < ticks.times.size(); ++i) {
            // The first tick is due 2 ms after start, the fifth after 10 ms. A tick that is
            // skipped makes the ones after it count as 2 ms later.
            const auto due = start + period * static_cast<int>(i + 1);
            late_us.push_back(std::chrono::duration<double, std::micro>(ticks.times[i] - due).count());
        }
        if (late_us.empty()) {
            state.SkipWithError("the timer never ticked");
            return;
        }
        std::ranges::sort(late_us);
        // Rounds the rank down: with 5000 ticks the 99th percentile is index 4949.
        const auto at = [&](double q) {
            return late_us[static_cast<size_t>(q * static_cast<double>(late_us.size() - 1))];
        };
        state.counters["ticks"] = static_cast<double>(late_us.size());
        state.counters["median_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = late_us.back();
    }
}

}  // namespace

// The thread mostly sleeps, so processor time would say little; real time is reported.
BENCHMARK(periodic_timer_lateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
