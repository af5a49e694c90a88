// Encoding and decoding speed of the peer speech codecs on the benchmark clip, in
// multiples of real time (counter x_realtime), one 20 ms frame of 160 samples at a time.
#include "bench/common/speech_clip.h"

#include <benchmark/benchmark.h>
#include <codec2/codec2.h>
#include <gsm.h>
#include <opus/opus.h>
#include <speex/speex.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Speex narrowband and GSM 06.10 work on exactly 160 samples, so this cannot change while they
// share it. Codec2 asks its library for the frame size instead.
constexpr int kFrame = 160;
using Packets = std::vector<std::vector<unsigned char>>;

// An iteration-invariant rate is multiplied by the iteration count and divided by the measured
// time. A 10 s clip coded in 5 ms per iteration therefore reads as 2000 times real time.
void report(benchmark::State &state, size_t encoded_bytes = 0) {
    state.counters["x_realtime"] =
        benchmark::Counter(hl::bench::clip_seconds(), benchmark::Counter::kIsIterationInvariantRate);
    // 20000 bytes for a 10 s clip give 16 kbps. Zero bytes leaves the counter out.
    if (encoded_bytes) state.counters["kbps"] = encoded_bytes * 8.0 / hl::bench::clip_seconds() / 1000.0;
}

// The division drops a tail shorter than one frame: 1000 samples give 6 frames and leave 40
// uncoded. frame(i) does no bounds check and needs i below frames().
size_t frames() { return hl::bench::speech_clip().size() / kFrame; }
const int16_t *frame(size_t i) { return hl::bench::speech_clip().data() + i * kFrame; }
size_t total(const Packets &p) {
    size_t n = 0;
    for (auto &x : p) n += x.size();
    return n;
}

// Each codec offers encode-all and decode-all over the clip.
struct Opus {
    // Bitrate is in bits per second. Complexity runs from 0 to 10 in Opus and trades processor
    // time for quality.
    int bitrate, complexity;
    Packets encode() const {
        int err = 0;
        // The destroy function is the deleter, so the encoder is also freed when the check below
        // throws.
        std::unique_ptr<OpusEncoder, void (*)(OpusEncoder *)> enc(
            opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &err), opus_encoder_destroy);
        if (err != OPUS_OK) throw std::runtime_error("opus encoder");
        opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(bitrate));
        opus_encoder_ctl(enc.get(), OPUS_SET_COMPLEXITY(complexity));
        Packets out(frames());
        // A 20 ms frame at 16000 bit/s averages 40 bytes, and opus_encode is told the buffer size
        // as its upper limit.
        unsigned char buf[400];
        for (size_t i = 0; i < frames(); ++i) {
            int n = opus_encode(enc.get(), frame(i), kFrame, buf, sizeof buf);
            // A negative result is an error code, stored as an empty packet so that out[i] still
            // belongs to frame i.
            out[i].assign(buf, buf + (n > 0 ? n : 0));
        }
        return out;
    }
    void decode(const Packets &in, int16_t *pcm) const {
        int err = 0;
        std::unique_ptr<OpusDecoder, void (*)(OpusDecoder *)> dec(opus_decoder_create(8000, 1, &err),
                                                                  opus_decoder_destroy);
        // Packets must go through one decoder in order, because its state carries over between
        // frames. pcm needs room for kFrame samples per packet.
        for (size_t i = 0; i < in.size(); ++i)
            if (opus_decode(dec.get(), in[i].data(), static_cast<opus_int32>(in[i].size()), pcm + i * kFrame, kFrame,
                            0) < 0)
                throw std::runtime_error("opus decode");
    }
};

struct Speex {
    int quality;
    Packets encode() const {
        void *st = speex_encoder_init(&speex_nb_mode);
        // The control call takes a pointer to a non-const int, which the field cannot supply
        // inside a const method.
        int q = quality;
        speex_encoder_ctl(st, SPEEX_SET_QUALITY, &q);
        SpeexBits bits;
        speex_bits_init(&bits);
        Packets out(frames());
        char buf[200];
        for (size_t i = 0; i < frames(); ++i) {
            // Without the reset the bits of earlier frames would pile up, and each packet would
            // hold more than its own frame.
            speex_bits_reset(&bits);
            speex_encode_int(st, const_cast<spx_int16_t *>(frame(i)), &bits);
            int n = speex_bits_write(&bits, buf, sizeof buf);
            out[i].assign(buf, buf + n);
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(st);
        return out;
    }
    void decode(const Packets &in, int16_t *pcm) const {
        void *st = speex_decoder_init(&speex_nb_mode);
        SpeexBits bits;
        speex_bits_init(&bits);
        for (size_t i = 0; i < in.size(); ++i) {
            // Reading a packet replaces the contents of bits, so this loop needs no reset.
            speex_bits_read_from(&bits, reinterpret_cast<const char *>(in[i].data()), static_cast<int>(in[i].size()));
            speex_decode_int(st, &bits, pcm + i * kFrame);
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(st);
    }
};

struct Codec2 {
    Packets encode() const {
        CODEC2 *c2 = codec2_create(CODEC2_MODE_3200);
        const int n = codec2_samples_per_frame(c2);
        const int bytes = codec2_bytes_per_frame(c2);
        // Counted in the library's own frame size rather than kFrame. Mode 3200 packs 160 samples
        // into 8 bytes: 64 bits every 20 ms is 3200 bit/s.
        const size_t count = hl::bench::speech_clip().size() / n;
        Packets out(count, std::vector<unsigned char>(bytes));
        for (size_t i = 0; i < count; ++i)
            codec2_encode(c2, out[i].data(), const_cast<short *>(hl::bench::speech_clip().data() + i * n));
        codec2_destroy(c2);
        return out;
    }
    void decode(const Packets &in, int16_t *pcm) const {
        CODEC2 *c2 = codec2_create(CODEC2_MODE_3200);
        const int n = codec2_samples_per_frame(c2);
        for (size_t i = 0; i < in.size(); ++i) codec2_decode(c2, pcm + i * n, in[i].data());
        codec2_destroy(c2);
    }
};

struct Gsm {
    Packets encode() const {
        gsm g = gsm_create();
        // A gsm_frame is 33 bytes, so 50 frames a second make 13.2 kbit/s.
        Packets out(frames(), std::vector<unsigned char>(sizeof(gsm_frame)));
        gsm_signal sig[kFrame];
        for (size_t i = 0; i < frames(); ++i) {
            // gsm_encode takes a non-const sample array; the copy keeps the shared clip out of its
            // reach.
            std::memcpy(sig, frame(i), sizeof sig);
            gsm_encode(g, sig, out[i].data());
        }
        gsm_destroy(g);
        return out;
    }
    void decode(const Packets &in, int16_t *pcm) const {
        gsm g = gsm_create();
        for (size_t i = 0; i < in.size(); ++i) gsm_decode(g, const_cast<gsm_byte *>(in[i].data()), pcm + i * kFrame);
        gsm_destroy(g);
    }
};

// Creating and destroying the encoder happens inside encode() and so is part of the measured time.
template <class Codec>
void encode_bench(benchmark::State &state, Codec codec) {
    size_t bytes = 0;
    for (auto _ : state) {
        Packets p = codec.encode();
        bytes = total(p);
        benchmark::DoNotOptimize(p.data());
    }
    report(state, bytes);
}

// Encoding runs once, before the timed loop, so the time covers decoding and decoder setup only.
// The kbps counter describes the packets being decoded.
template <class Codec>
void decode_bench(benchmark::State &state, Codec codec) {
    const Packets packets = codec.encode();
    // Whole frames never exceed the clip length, so the extra frame is slack at the end.
    std::vector<int16_t> pcm(hl::bench::speech_clip().size() + kFrame);
    for (auto _ : state) {
        codec.decode(packets, pcm.data());
        benchmark::DoNotOptimize(pcm.data());
    }
    report(state, total(packets));
}

template <class Codec>
void register_codec(const std::string &name, Codec codec) {
    benchmark::RegisterBenchmark(("encode/" + name).c_str(), encode_bench<Codec>, codec)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode_bench<Codec>, codec)->Unit(benchmark::kMillisecond);
}

// Initializing this constant registers the benchmarks before main runs, which is when the library
// looks for them. A new codec needs only encode(), decode() and a line here.
const bool registered = [] {
    register_codec("opus-8k-c10", Opus{8000, 10});
    register_codec("opus-8k-c0", Opus{8000, 0});
    register_codec("opus-16k-c10", Opus{16000, 10});
    register_codec("opus-16k-c0", Opus{16000, 0});
    register_codec("speex-q4", Speex{4});  // about 8 kbit/s
    register_codec("speex-q8", Speex{8});  // about 15 kbit/s
    register_codec("codec2-3200", Codec2{});
    register_codec("gsm-0610", Gsm{});
    return true;
}();

}  // namespace
