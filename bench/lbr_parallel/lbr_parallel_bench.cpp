// Parallel encoding: eight one-minute recordings, each on its own encoder object, shared out
// over N threads (wall-clock time). scripts/bench derives the speed-up over one thread.
#include "bench/common/speech_clip.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/lbr_format.h"
#include "encoder/lbr_encoder.h"

namespace {

constexpr int kFiles = 8;
constexpr int kKbps = 12;
constexpr size_t kFramesPerCall = 21;

// The clip at eight different levels, so that no two recordings code alike.
const std::vector<std::vector<int16_t>> &recordings() {
    static const std::vector<std::vector<int16_t>> files = [] {
        const std::vector<int16_t> &clip = hl::bench::speech_clip();
        std::vector<std::vector<int16_t>> out(kFiles);
        for (int f = 0; f < kFiles; ++f) {
            const double gain = 0.3 + 0.1 * f;
            size_t frames = clip.size() / LBR_FRAME_SAMPLES;
            out[f].resize(frames * LBR_FRAME_SAMPLES);
            for (size_t i = 0; i < out[f].size(); ++i) out[f][i] = static_cast<int16_t>(clip[i] * gain);
        }
        return out;
    }();
    return files;
}

// Encodes one recording; returns its size in bytes, 0 when the encoder cannot be created.
size_t encode(const std::vector<int16_t> &pcm) {
    LbrEncoder *encoder = lbr_encoder_create(kKbps, 21, HL_ENCODER_DATA_DIR, nullptr);
    if (encoder == nullptr) return 0;
    std::vector<uint8_t> out(LBR_MAX_FRAME_BYTES * kFramesPerCall);
    size_t bytes = 0;
    const size_t frames = pcm.size() / LBR_FRAME_SAMPLES;
    for (size_t f = 0; f < frames; f += kFramesPerCall) {
        const size_t n = std::min(kFramesPerCall, frames - f);
        bytes += lbr_encoder_encode(encoder, pcm.data() + f * LBR_FRAME_SAMPLES, n, out.data(), out.size(), 0);
        benchmark::DoNotOptimize(out.data());
    }
    lbr_encoder_destroy(encoder);
    return bytes;
}

void parallel_encode(benchmark::State &state) {
    const int threads = static_cast<int>(state.range(0));
    const auto &files = recordings();
    size_t bytes = 0;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<size_t> total{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int f; (f = next.fetch_add(1)) < kFiles;) total += encode(files[static_cast<size_t>(f)]);
            });
        for (auto &t : pool) t.join();
        bytes = total;
    }
    if (bytes == 0) {
        state.SkipWithError("the encoder's data files are missing");
        return;
    }
    const double seconds = kFiles * hl::bench::clip_seconds();
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(parallel_encode)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
