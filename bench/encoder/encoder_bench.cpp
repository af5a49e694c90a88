// Encoding speed of the LBR encoder at each bit rate, beside decoding the same frames.
// Counters: "x_realtime" is seconds of audio coded per second of one core.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/encoder/test_signal.h"
#include "encoder/qsaelbr.h"
#ifdef HL_BENCH_DECODER
#include "common/lbr_format.h"
#include "decoder/qsadlbr.h"
#endif

namespace {

constexpr int kFrame = 384;
// Makes 210 frames, or 80640 samples, which is 10.08 s at 8000 Hz. It must stay a multiple of 21,
// because encode() passes 21 frames in every call.
constexpr int kFrames = 21 * 10;  // 10 s of audio
const std::string kDataPath = HL_ENCODER_DATA_DIR "/tat32.bin";

// Built on the first call and then shared, so all bit rates code the same samples.
const std::vector<int16_t> &signal() {
    static const std::vector<int16_t> s = hl::bench::speech_like(kFrames * kFrame);
    return s;
}

// Expects each iteration to handle the whole signal. The rate counter divides by the elapsed time,
// so 10.08 s of audio coded in 0.1 s gives about 100.
void report(benchmark::State &state) {
    double samples = static_cast<double>(state.iterations()) * kFrames * kFrame;
    state.counters["x_realtime"] = benchmark::Counter(samples / 8000, benchmark::Counter::kIsRate);
}

void encode(benchmark::State &state) {
    int kbps = static_cast<int>(state.range(0));
    if (LBRENCOPEN(static_cast<int16_t>(kbps), 31, kDataPath.c_str()) != 0) {
        state.SkipWithError("the encoder's data files are missing");
        return;
    }
    // Room for 21 frames of up to 256 bytes, the output of one call.
    uint8_t out[21 * 256];
    for (auto _ : state) {
        for (int f = 0; f < kFrames; f += 21)
            benchmark::DoNotOptimize(LBRENCODE(signal().data() + f * kFrame, out, 21, 0));
    }
    LBRENCCLOSE();
    report(state);
}
BENCHMARK(encode)->Arg(8)->Arg(9)->Arg(10)->Arg(12)->Arg(14)->Arg(16)->Unit(benchmark::kMillisecond);

#ifdef HL_BENCH_DECODER
// Prepares the frames with the encoder before the timed loop, so only decoding is measured.
void decode(benchmark::State &state) {
    int kbps = static_cast<int>(state.range(0));
    if (LBRENCOPEN(static_cast<int16_t>(kbps), 31, kDataPath.c_str()) != 0) {
        state.SkipWithError("the encoder's data files are missing");
        return;
    }
    std::vector<uint8_t> stream;
    uint8_t out[256];
    for (int f = 0; f < kFrames; ++f) {
        // One frame per call, so n is the size of that frame and exactly its bytes are appended.
        uint16_t n = LBRENCODE(signal().data() + f * kFrame, out, 1, 0);
        stream.insert(stream.end(), out, out + n);
    }
    LBRENCCLOSE();
    uint8_t header[LBR_HEADER_BYTES];
    lbr_file_header(header, kbps);
    PcmWaveFormat format{};
    // The decoder learns the stream's format from the header, so this has to come before the first
    // frame.
    qsadlbr::PREPSYNCSOUND(header, LBR_HEADER_BYTES, &format, DecodeSettings{1, 2, 0});
    int16_t pcm[kFrame];
    for (auto _ : state) {
        // The first byte of a frame is its length, which leads to the next frame.
        for (size_t at = 0; at < stream.size(); at += stream[at]) {
            int32_t result = 0;
            qsadlbr::DECODEANAUDIOFRAME(&result, stream.data() + at, pcm);
            benchmark::DoNotOptimize(pcm);
        }
    }
    report(state);
}
BENCHMARK(decode)->Arg(8)->Arg(9)->Arg(10)->Arg(12)->Arg(14)->Arg(16)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
