// The voice cleanup judged on noisy speech through the LBR coder, beside speexdsp's preprocessor
// (denoise and AGC): the noise left in pauses, segmental SNR and the speech's level change
// against the clean speech, the CPU each costs, and how evenly --loudness brings takes of
// different levels to its target.
#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "bench/common/speech_clip.h"
#include "bench/lbr_speech/lbr_speech.h"
#include "bench/voice_cleanup/noisy_speech.h"
#include "bench/voice_cleanup/speech_measures.h"
#include "common/lbr_format.h"
#include "decoder/qsadlbr.h"
#include "voice/loudness.h"
#include "voice/voice_cleanup.h"

namespace {

using hl::bench::Noise;
using hl::bench::Talk;

constexpr std::size_t kCodecDelay = 96 + 481;
constexpr std::size_t kSpeechSeconds = 20;  // of the clip, for the quality figures

enum class Method { none, ours, speexdsp };
const char *method_name(Method m) { return m == Method::none ? "none" : m == Method::ours ? "ours" : "speexdsp"; }

std::vector<int16_t> speexdsp_clean(const std::vector<int16_t> &in) {
    constexpr int kBlock = 80;  // 10 ms, as ours
    SpeexPreprocessState *state = speex_preprocess_state_init(kBlock, hl::bench::kClipRate);
    int on = 1;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC, &on);
    std::vector<int16_t> out(in);
    out.resize((in.size() + kBlock - 1) / kBlock * kBlock, 0);
    for (std::size_t at = 0; at < out.size(); at += kBlock) speex_preprocess_run(state, out.data() + at);
    speex_preprocess_state_destroy(state);
    out.resize(in.size());
    return out;
}

std::vector<int16_t> process(Method method, const std::vector<int16_t> &in) {
    switch (method) {
    case Method::none: return in;
    case Method::ours: return *hl::voice::clean_voice(in, hl::bench::kClipRate, 1);
    case Method::speexdsp: return speexdsp_clean(in);
    }
    return in;
}

std::vector<int16_t> through_codec(const std::vector<int16_t> &pcm, int kbps) {
    std::vector<int16_t> padded(pcm);
    padded.resize((pcm.size() + kCodecDelay) / hl::bench::kLbrFrame * hl::bench::kLbrFrame + hl::bench::kLbrFrame, 0);
    const std::vector<uint8_t> frames = hl::bench::lbr_encode(padded, kbps);
    uint8_t header[LBR_HEADER_BYTES];
    lbr_file_header(header, kbps);
    PcmWaveFormat format{};
    qsadlbr::PREPSYNCSOUND(header, sizeof header, &format, DecodeSettings{0, 2, 0});
    std::vector<int16_t> decoded(padded.size());
    std::size_t count = 0;
    for (std::size_t at = 0; at < frames.size() && frames[at] != 0 && count < padded.size() / hl::bench::kLbrFrame;
         at += frames[at], ++count) {
        int32_t report = 0;
        qsadlbr::DECODEANAUDIOFRAME(&report, const_cast<uint8_t *>(frames.data() + at),
                                    decoded.data() + count * hl::bench::kLbrFrame);
    }
    decoded.resize(count * hl::bench::kLbrFrame);
    return decoded;
}

void quality(benchmark::State &state, Talk talk, Noise noise, double snr, int kbps, Method method) {
    static std::map<std::string, hl::bench::SpeechFigures> done;  // repetitions reuse the figures
    const std::string key = std::to_string(static_cast<int>(talk)) + "/" + std::to_string(static_cast<int>(noise)) +
                            "/" + std::to_string(snr) + "/" + std::to_string(kbps) + "/" + method_name(method);
    const std::vector<int16_t> &speech = hl::bench::talk(talk, kSpeechSeconds);
    for (auto _ : state) {
        if (!done.contains(key)) {
            const std::vector<int16_t> noisy =
                noise == Noise::none ? speech
                                     : hl::bench::mix(speech, hl::bench::make_noise(noise, speech.size()), snr);
            const std::vector<int16_t> decoded = through_codec(process(method, noisy), kbps);
            if (decoded.empty()) {
                state.SkipWithError("the encoder's data files are missing");
                return;
            }
            done[key] = hl::bench::compare(speech, decoded, kCodecDelay);
        }
    }
    const hl::bench::SpeechFigures &f = done[key];
    state.counters["pause_noise_db"] = f.pause_noise_db;
    state.counters["seg_snr_db"] = f.segmental_snr;
    state.counters["level_diff_db"] = f.level_difference;
}

// CPU per second of audio of the cleanup alone, on the whole clip with white noise at 10 dB.
void cpu(benchmark::State &state, Method method) {
    const std::vector<int16_t> &clip = hl::bench::speech_clip();
    const std::vector<int16_t> noisy = hl::bench::mix(clip, hl::bench::make_noise(Noise::white, clip.size()), 10.0);
    for (auto _ : state) benchmark::DoNotOptimize(process(method, noisy).data());
    state.counters["cpu_ms_per_audio_s"] =
        benchmark::Counter(hl::bench::clip_seconds() / 1000.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Takes at -20, -10, 0, +10 and +20 dB around -36 LUFS, brought to -16 LUFS: the spread of
// their loudness and the worst miss of the target, after the stage and after 12 kbit/s LBR.
void loudness_spread(benchmark::State &state, Talk talk, bool coded) {
    const std::vector<int16_t> &clean = hl::bench::talk(talk, kSpeechSeconds);
    const double base = hl::voice::measure_loudness(clean, hl::bench::kClipRate, 1)->integrated;
    double low = 1e9, high = -1e9, worst = 0.0;
    for (auto _ : state) {
        for (double offset : {-20.0, -10.0, 0.0, 10.0, 20.0}) {
            const double gain = std::pow(10.0, (-36.0 + offset - base) / 20.0);
            std::vector<int16_t> in(clean.size());
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<int16_t>(std::lround(std::clamp(clean[i] * gain, -32768.0, 32767.0)));
            std::vector<int16_t> out = *hl::voice::normalise_loudness(in, hl::bench::kClipRate, 1);
            if (coded) out = through_codec(out, 12);
            const double got = hl::voice::measure_loudness(out, hl::bench::kClipRate, 1)->integrated;
            low = std::min(low, got);
            high = std::max(high, got);
            worst = std::max(worst, std::abs(got - hl::voice::kDefaultLoudnessTarget));
        }
    }
    state.counters["spread_lu"] = high - low;
    state.counters["worst_miss_lu"] = worst;
}

const bool registered = [] {
    const auto add_quality = [](Talk talk, Noise noise, double snr) {
        for (int kbps : {8, 12, 16})
            for (Method m : {Method::none, Method::ours, Method::speexdsp}) {
                const std::string name = std::string("quality/") + hl::bench::talk_name(talk) + "/" +
                                         hl::bench::noise_name(noise) + "/" + std::to_string(static_cast<int>(snr)) +
                                         "dB/" + std::to_string(kbps) + "k/" + method_name(m);
                benchmark::RegisterBenchmark(name.c_str(), quality, talk, noise, snr, kbps, m)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
    };
    for (Talk talk : {Talk::espeak, Talk::real}) {
        add_quality(talk, Noise::none, 99.0);
        for (Noise noise : {Noise::white, Noise::pink, Noise::hum, Noise::fan, Noise::babble})
            for (double snr : {0.0, 5.0, 10.0, 20.0}) add_quality(talk, noise, snr);
    }
    for (Method m : {Method::ours, Method::speexdsp})
        benchmark::RegisterBenchmark((std::string("cpu/") + method_name(m)).c_str(), cpu, m)
            ->Unit(benchmark::kMillisecond);
    for (Talk talk : {Talk::espeak, Talk::real}) {
        const std::string name = std::string("loudness/") + hl::bench::talk_name(talk);
        benchmark::RegisterBenchmark((name + "/stage").c_str(), loudness_spread, talk, false)->Iterations(1);
        benchmark::RegisterBenchmark((name + "/lbr-12k").c_str(), loudness_spread, talk, true)->Iterations(1);
    }
    return true;
}();

}  // namespace
