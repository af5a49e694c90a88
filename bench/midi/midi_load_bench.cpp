// Loading a generated 1 MB, 16-track Standard MIDI File from memory (and freeing
// the song), alone and beside libsmf loading the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <smf.h>

#include <chrono>

#include "bench/midi/generated_song.h"
#include "midi/song.h"

namespace {

const std::vector<uint8_t> &song_bytes() {
    static const std::vector<uint8_t> bytes = hl::bench::generated_song(1 << 20, 16);
    return bytes;
}

uint64_t count_events(const CMIDIFILE &song) {
    uint64_t n = 0;
    for (uint16_t i = 0; const CMIDITRACK *t = song.GETTRACK(i); ++i) n += t->EVENTCOUNT();
    return n;
}

double load_ours(const std::vector<uint8_t> &bytes, uint64_t &events) {
    const auto start = std::chrono::steady_clock::now();
    {
        CMIDIFILE song;
        if (!song.LOADFILE(bytes.data(), static_cast<uint32_t>(bytes.size()), 1)) std::abort();
        events = count_events(song);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double load_libsmf(const std::vector<uint8_t> &bytes) {
    const auto start = std::chrono::steady_clock::now();
    smf_t *smf = smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size()));
    if (!smf) std::abort();
    smf_delete(smf);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both loaders, alternating, timed by hand; the counters carry the comparison.
void BM_LoadBesideLibsmf(benchmark::State &state) {
    const auto &bytes = song_bytes();
    double ours = 0, theirs = 0;
    uint64_t events = 0;
    for (auto _ : state) {
        ours += load_ours(bytes, events);
        theirs += load_libsmf(bytes);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["events"] = static_cast<double>(events);
    state.counters["hlmidi_ms"] = ours / n * 1000;
    state.counters["libsmf_ms"] = theirs / n * 1000;
    state.counters["hlmidi_events_per_s"] = static_cast<double>(events) * n / ours;
    state.counters["speedup_vs_libsmf"] = theirs / ours;
}
BENCHMARK(BM_LoadBesideLibsmf)->Unit(benchmark::kMillisecond)->Iterations(10);

// The figure the loading target refers to: one load after another, nothing else
// between them. The target is 6 ms for this file.
void BM_Load1MB(benchmark::State &state) {
    const auto &bytes = song_bytes();
    uint64_t events = 0;
    double total = 0;
    for (auto _ : state) total += load_ours(bytes, events);
    state.counters["events"] = static_cast<double>(events);
    state.counters["hlmidi_ms"] = total / static_cast<double>(state.iterations()) * 1000;
    state.counters["target_ms"] = 6;
}
BENCHMARK(BM_Load1MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Load time against file size for one long track of many overlapping notes:
// the complexity fit shows whether loading stays linear.
void BM_LoadOneLongTrack(benchmark::State &state) {
    const auto bytes = hl::bench::generated_song(static_cast<std::size_t>(state.range(0)), 1);
    uint64_t events = 0;
    for (auto _ : state) load_ours(bytes, events);
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_LoadOneLongTrack)
    ->RangeMultiplier(4)
    ->Range(1 << 18, 1 << 22)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
