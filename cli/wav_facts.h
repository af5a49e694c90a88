// What a RIFF WAVE file holds, as libsndfile reads it: for `info`, and for `play` to say what a
// file it cannot play is.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace wav_facts_detail

inline std::optional<WavFacts> wav_facts(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    return wav_facts_detail::facts_of_opened(file, info);
}

// Of a file open for reading at `fd`, which stays open.
inline std::optional<WavFacts> wav_facts(int fd) {
    SF_INFO info{};
    SNDFILE *file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    return wav_facts_detail::facts_of_opened(file, info);
}

// "24-bit PCM, 2 channels, 44100 Hz (WAVE_FORMAT_EXTENSIBLE)".
inline std::string describe(const WavFacts &facts) {
    return facts.encoding + ", " + std::to_string(facts.channels) + " channel" + (facts.channels == 1 ? "" : "s") +
           ", " + std::to_string(facts.sampling_rate) + " Hz" + (facts.extensible ? " (WAVE_FORMAT_EXTENSIBLE)" : "");
}

}  // namespace hl::cli
