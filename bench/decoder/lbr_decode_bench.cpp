// LBR decoding speed in multiples of real time (counter x_realtime): 60 s of
// 16 kbit/s-like frames through the core, one frame per call as the players do.
// For instructions per sample run it under callgrind, counting only the core:
//   valgrind --tool=callgrind --toggle-collect='hl::lbr::LbrCore::decode*'
//     lbr_decode_bench --benchmark_min_time=0
// and divide the instructions by 480000 (one iteration: 1250 frames of 384).
#include "decoder/lbr/lbr_core.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kFrames = 1250;  // 60 s

// Frames with the shape of speech at 16 kbit/s: the low bands finely
// quantised, the upper ones coarsely or not at all.
std::vector<std::vector<uint8_t>> make_stream() {
    std::mt19937 rng(11);
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<uint8_t> bytes(1, 0);
        int used = 0;
        auto put = [&](uint32_t value, int bits) {
            for (int i = bits - 1; i >= 0; --i, ++used) {
                if (used % 8 == 0) bytes.push_back(0);
                if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (used % 8));
            }
        };
        int allocation[26] = {};
        for (int b = 1; b <= 25; ++b) {
            allocation[b] = b <= 6 ? 1 + static_cast<int>(rng() % 4)
                                   : (b <= 17 ? static_cast<int>(rng() % 3) : static_cast<int>(rng() % 2));
            put(static_cast<uint32_t>(allocation[b]), b <= 6 ? 3 : 2);
        }
        put(4, 5);
        for (int b = 1; b <= 25; ++b)
            if (allocation[b]) put(rng() % 8, 5);
        static constexpr int kBits[5] = {0, 5, 7, 9, 10};
        for (int g = 0; g < 4; ++g) {
            for (int b = 1; b <= 25; ++b) {
                if (allocation[b] == 1)
                    put(0b01101, 5);
                else if (allocation[b])
                    put(rng(), kBits[allocation[b]]);
            }
        }
        bytes[0] = static_cast<uint8_t>(bytes.size());
        frames.push_back(std::move(bytes));
    }
    return frames;
}

void LbrDecode(benchmark::State &state) {
    const auto frames = make_stream();
    hl::lbr::LbrCore::build_tables();
    hl::lbr::LbrCore core;
    core.setup();
    std::vector<int16_t> pcm(384);
    for (auto _ : state) {
        for (const auto &frame : frames) {
            core.decode(frame.data(), pcm.data());
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(kFrames * 0.048, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples"] = benchmark::Counter(kFrames * 384.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(LbrDecode)->Unit(benchmark::kMillisecond);

}  // namespace
