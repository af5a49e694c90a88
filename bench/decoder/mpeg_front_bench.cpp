// MPEG Layer II decoding through the decoder front beside libmpg123 used
// directly on the same file, in one run: counter front_over_direct is the
// ratio of their times.
#include "decoder/front/front.h"
#include "decoder/mpeg/mpeg_codec.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// The bytes of the stream file followed by 4096 zeros. The front takes a pointer and no length, so
// reads a little past the last frame still land inside the vector.
std::vector<uint8_t> read_stream() {
    std::ifstream in(HL_BENCH_MP2, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) throw std::runtime_error("missing " HL_BENCH_MP2);
    bytes.resize(bytes.size() + 4096);
    return bytes;
}

// Opens a new codec and front for each call, so their setup is part of the measured time. Returns
// the number of PCM bytes, not samples.
size_t decode_through_front(const std::vector<uint8_t> &stream, size_t size) {
    hl::decoder::DeviceCaps device;
    device.channels = 2;
    device.bytes_per_sample = 2;
    device.max_stereo_rate = device.max_mono_rate = 44100;
    hl::mpeg::MpegCodec codec;
    hl::decoder::DecoderFront front(codec, device);
    std::vector<uint8_t> header(stream.begin(), stream.begin() + 4);
    PcmWaveFormat format{};
    if (front.prepare(header.data(), 4, &format, {0, 2, 0}) <= 0) throw std::runtime_error("front refused");
    uint8_t out[4608];
    size_t pcm = 0;
    for (size_t pos = 0; pos < size;) {
        int32_t report = 0;
        if (!front.decode_frame(&report, stream.data() + pos, out)) break;
        // The report packs two counts: stream bytes consumed in the low half, PCM bytes produced
        // in the high half. 0x120001A1 means 417 bytes read and 4608 written. The next line casts
        // to unsigned first so that a large high half does not turn negative.
        pos += report & 0xFFFF;
        pcm += static_cast<uint32_t>(report) >> 16;
        benchmark::DoNotOptimize(out);
    }
    return pcm;
}

size_t decode_directly(const std::vector<uint8_t> &stream, size_t size) {
    mpg123_handle *h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted formats and then allows one, 44100 Hz 16-bit stereo, to match the device
    // described to the front.
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, stream.data(), size);
    size_t pcm = 0;
    for (;;) {
        off_t num;
        unsigned char *audio;
        size_t bytes;
        const int r = mpg123_decode_frame(h, &num, &audio, &bytes);
        // libmpg123 announces the format before the first audio, so this result carries no
        // samples. Any other result than MPG123_OK, such as running out of fed data, ends the
        // loop.
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK) break;
        pcm += bytes;
        benchmark::DoNotOptimize(audio);
    }
    mpg123_delete(h);
    return pcm;
}

void MpegFrontVersusDirect(benchmark::State &state) {
    const std::vector<uint8_t> stream = read_stream();
    const size_t size = stream.size() - 4096;
    using Clock = std::chrono::steady_clock;
    double front_s = 0, direct_s = 0;
    for (auto _ : state) {
        // Both paths run in every iteration, so a change in machine load tends to affect both
        // sides of the ratio.
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(decode_through_front(stream, size));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(decode_directly(stream, size));
        auto t2 = Clock::now();
        front_s += std::chrono::duration<double>(t1 - t0).count();
        direct_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["front_over_direct"] = front_s / direct_s;
    state.counters["front_ms"] = front_s * 1000 / static_cast<double>(state.iterations());
    state.counters["direct_ms"] = direct_s * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(MpegFrontVersusDirect)->Unit(benchmark::kMillisecond);

}  // namespace
