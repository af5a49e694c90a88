// How late playback sends each message, over a 30 s song on the capture devices
// with the real clock: median, 99th percentile and maximum, in ms after the due
// time (the capture records whole milliseconds). Eight tracks play one event
// every 10 ms each, staggered, so the one-event-per-tick rule delays nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "midi/song.h"
#include "platform/clock.h"
#include "platform/devices/midi_capture.h"
#include "platform/messages.h"

namespace {

namespace capture = hl::devices::midi_capture;

constexpr uint32_t SONG_MS = 30000;
constexpr uint16_t TRACKS = 8;

// 96 ticks per quarter at 96000 us per quarter: a tick is a millisecond.
void make_song(CMIDIFILE &song) {
    song.DIVISION = 96;
    CMIDITRACK *conductor = song.INSERTNEWTRACK();
    const uint8_t tempo[] = {0x01, 0x77, 0x00};
    song.ADDTEMPO(conductor->ADDLONGEVENT(0, 0x51, tempo, sizeof tempo));
    for (uint16_t t = 0; t < TRACKS; ++t) {
        CMIDITRACK *track = song.INSERTNEWTRACK();
        for (uint32_t ms = 10 + t; ms < SONG_MS; ms += 10)
            track->ADDSHORTEVENT(ms, 0xB0, t, 1, (ms / 10) & 0x7F, 2);  // modulation wheel
    }
}

void midi_playback_lateness(benchmark::State &state) {
    capture::configure({});
    CMIDIFILE song;
    make_song(song);
    for (auto _ : state) {
        capture::clear();
        if (song.PLAYSONG(0, 0, 0, 0xFFFFFFFF, 0) != 1) {
            state.SkipWithError("PLAYSONG failed");
            return;
        }
        MSG msg;
        while (song.ISPLAYING() && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);

        // Per channel the first message is the chase list's, sent at the start;
        // the k-th after it is due at 10 + channel + 10 k ms.
        std::vector<double> late_ms;
        std::vector<int> seen(TRACKS, -1);
        uint32_t start = 0;
        for (const capture::Event &event : capture::events()) {
            if (event.kind != capture::Event::Kind::short_message || ((event.message >> 8) & 0xFF) != 1) continue;
            const uint32_t channel = event.message & 0x0F;
            if (seen[channel]++ < 0) {
                if (channel == 0) start = event.time_ms;
                continue;
            }
            const uint32_t due = start + 10 + channel + 10 * static_cast<uint32_t>(seen[channel] - 1);
            late_ms.push_back(static_cast<double>(static_cast<int32_t>(event.time_ms - due)));
        }
        if (late_ms.empty()) {
            state.SkipWithError("nothing was played");
            return;
        }
        std::ranges::sort(late_ms);
        const auto at = [&](double q) {
            return late_ms[static_cast<size_t>(q * static_cast<double>(late_ms.size() - 1))];
        };
        state.counters["median_ms"] = at(0.5);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = late_ms.back();
        state.counters["messages"] = static_cast<double>(late_ms.size());
    }
    capture::release();
}

}  // namespace

BENCHMARK(midi_playback_lateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
