// What a RIFF WAVE file holds, as libsndfile reads it with the sizes the players see: for
// `info`, and for `play` to say what a file it cannot play is.
#pragma once

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/wav_input.h"

namespace hl::cli {

struct WavFacts {
    std::string encoding;  // "16-bit PCM", "32-bit float", "IMA ADPCM", ...
    bool extensible = false;
    bool plain_pcm = false;  // 8- or 16-bit PCM in a plain WAVE file: what the players play
    int bits = 0;            // 0 for compressed encodings
    int sampling_rate = 0;
    int channels = 0;
    int64_t samples = 0;  // per channel
    double seconds = 0;
};

// The first bytes that tell a RIFF WAVE file.
constexpr size_t kWavSignatureBytes = 12;

inline bool starts_as_wav(std::string_view head) {
    return head.size() >= kWavSignatureBytes && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE";
}

// True when the file starts as a RIFF WAVE file.
inline bool looks_like_wav(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char head[kWavSignatureBytes] = {};
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return starts_as_wav(std::string_view(head, n));
}

namespace wav_facts_detail {

// What libsndfile found in `file`, which is closed.
inline std::optional<WavFacts> facts_of_opened(SNDFILE *file, const SF_INFO &info) {
    if (!file) return std::nullopt;
    sf_close(file);
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return std::nullopt;
    WavFacts facts;
    facts.extensible = major == SF_FORMAT_WAVEX;
    struct Encoding {
        int subtype, bits;
        const char *name;
    };
    static constexpr Encoding kEncodings[] = {
        {SF_FORMAT_PCM_U8, 8, "8-bit PCM"},
        {SF_FORMAT_PCM_16, 16, "16-bit PCM"},
        {SF_FORMAT_PCM_24, 24, "24-bit PCM"},
        {SF_FORMAT_PCM_32, 32, "32-bit PCM"},
        {SF_FORMAT_FLOAT, 32, "32-bit float"},
        {SF_FORMAT_DOUBLE, 64, "64-bit float"},
        {SF_FORMAT_ULAW, 8, "u-law"},
        {SF_FORMAT_ALAW, 8, "A-law"},
        {SF_FORMAT_IMA_ADPCM, 0, "IMA ADPCM"},
        {SF_FORMAT_MS_ADPCM, 0, "Microsoft ADPCM"},
        {SF_FORMAT_GSM610, 0, "GSM 6.10"},
        {SF_FORMAT_G721_32, 0, "G.721 ADPCM"},
        {SF_FORMAT_MPEG_LAYER_III, 0, "MPEG Layer III"},
    };
    facts.encoding = "compressed audio";
    for (const Encoding &e : kEncodings) {
        if ((info.format & SF_FORMAT_SUBMASK) == e.subtype) {
            facts.encoding = e.name;
            facts.bits = e.bits;
        }
    }
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    facts.plain_pcm = !facts.extensible && (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16);
    facts.sampling_rate = info.samplerate;
    facts.channels = info.channels;
    facts.samples = info.frames;
    facts.seconds = info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
    return facts;
}

inline std::optional<WavFacts> facts_of(std::optional<WavInput> input) {
    if (!input) return std::nullopt;
    SF_INFO info{};
    SNDFILE *file = input->open(info);
    return wav_facts_detail::facts_of_opened(file, info);
}

}  // namespace wav_facts_detail

inline std::optional<WavFacts> wav_facts(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<WavFacts> facts = wav_facts_detail::facts_of(WavInput::of_file(path, fd));
    ::close(fd);
    return facts;
}

// Of a stream read to its end once; `already_read` is what was taken of its start.
inline std::optional<WavFacts> wav_facts_of_stream(int fd, std::string_view already_read) {
    return wav_facts_detail::facts_of(WavInput::of_counted_stream(fd, already_read));
}

// "24-bit PCM, 2 channels, 44100 Hz (WAVE_FORMAT_EXTENSIBLE)".
inline std::string describe(const WavFacts &facts) {
    return facts.encoding + ", " + std::to_string(facts.channels) + " channel" + (facts.channels == 1 ? "" : "s") +
           ", " + std::to_string(facts.sampling_rate) + " Hz" + (facts.extensible ? " (WAVE_FORMAT_EXTENSIBLE)" : "");
}

}  // namespace hl::cli
