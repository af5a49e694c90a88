// LBR encoding and decoding speed on the spoken clip (counter x_realtime), beside which
// scripts/bench puts the peer codecs measured on the same clip.
#include "bench/common/speech_clip.h"
#include "bench/lbr_speech/lbr_speech.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// bytes is the encoded size of the whole clip, from one iteration. A 60 s clip coded in 60000
// bytes gives 8 kbps.
void report(benchmark::State &state, size_t bytes) {
    state.counters["x_realtime"] =
        benchmark::Counter(hl::bench::clip_seconds(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kbps"] = bytes * 8.0 / hl::bench::clip_seconds() / 1000.0;
}

void encode(benchmark::State &state, int kbps) {
    size_t bytes = 0;
    for (auto _ : state) {
        // Each iteration also opens and closes the encoder, so that cost is included in the
        // encoding speed.
        auto frames = hl::bench::lbr_encode(hl::bench::speech_clip(), kbps);
        if (frames.empty()) {
            state.SkipWithError("the encoder's data files are missing");
            return;
        }
        bytes = frames.size();
        benchmark::DoNotOptimize(frames.data());
    }
    report(state, bytes);
}

void decode(benchmark::State &state, int kbps) {
    const auto frames = hl::bench::lbr_encode(hl::bench::speech_clip(), kbps);
    if (frames.empty()) {
        state.SkipWithError("the encoder's data files are missing");
        return;
    }
    // Kept outside the loop so that its memory is allocated in the first iteration and reused
    // afterwards.
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hl::bench::lbr_decode(frames, kbps, pcm));
        benchmark::DoNotOptimize(pcm.data());
    }
    report(state, frames.size());
}

// The variable exists for its initialiser, which registers the benchmarks during static
// initialisation, before main runs them. The rate becomes part of the name, as in encode/lbr-8k,
// and is passed on as the function's extra argument.
const bool registered = [] {
    for (int kbps : {8, 9, 12, 16}) {
        const std::string rate = "lbr-" + std::to_string(kbps) + "k";
        benchmark::RegisterBenchmark(("encode/" + rate).c_str(), encode, kbps)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode/" + rate).c_str(), decode, kbps)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
