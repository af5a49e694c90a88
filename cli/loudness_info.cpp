#include "cli/loudness_info.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/decoded_stream.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/wav_facts.h"
#include "cli/wav_input.h"
#include "cli/pcm_bytes.h"

namespace hl::cli {

using engine::decode_sound_stream;
using engine::DecodedStream;
using engine::PcmSink;
using engine::StreamInput;

namespace {

std::optional<hl::voice::Loudness> wav_loudness(const char *command, const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<WavInput> input = fd >= 0 ? WavInput::of_file(path, fd) : std::nullopt;
    SF_INFO info{};
    SNDFILE *file = input ? input->open(info) : nullptr;
    std::optional<hl::voice::Loudness> result;
    if (file) {
        hl::voice::LoudnessMeter meter(info.samplerate, info.channels);
        if (meter.ok()) {
            std::vector<int16_t> piece(4096 * static_cast<size_t>(info.channels));
            for (sf_count_t n; (n = sf_readf_short(file, piece.data(), 4096)) > 0;)
                meter.add(std::span(piece).first(static_cast<size_t>(n) * static_cast<size_t>(info.channels)));
            result = meter.result();
        }
        sf_close(file);
    }
    if (fd >= 0) ::close(fd);
    if (!result) complain(command, "cannot measure the loudness of %s", path.c_str());
    return result;
}

std::optional<hl::voice::Loudness> stream_loudness(const char *command, const std::string &path) {
    const int fd = open_input(command, path);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<hl::voice::LoudnessMeter> meter;
    std::vector<int16_t> samples;
    PcmSink sink;
    sink.start = [&](const DecodedStream &s) {
        meter =
            std::make_unique<hl::voice::LoudnessMeter>(static_cast<int>(s.output.samples_per_sec), s.output.channels);
        return meter->ok() && s.output.bits_per_sample == 16;
    };
    sink.write = [&](const uint8_t *pcm, size_t n) {
        samples.clear();
        append_le_samples(pcm, n, samples);
        meter->add(samples);
        return true;
    };
    std::string error;
    const bool decoded = decode_sound_stream(StreamInput(fd), path, sink, error).has_value();
    ::close(fd);
    if (!decoded) {
        complain(command, "%s", error == "write" ? ("cannot measure the loudness of " + path).c_str() : error.c_str());
        return std::nullopt;
    }
    return meter->result();
}

std::string number(double value, const char *unit) {
    if (!std::isfinite(value)) return "-inf " + std::string(unit);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

std::string json_number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

std::optional<hl::voice::Loudness> measure_file_loudness(const char *command, const std::string &path) {
    // The file is read once for its description and once for its loudness.
    struct stat info {};
    if (is_standard_stream(path) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        complain(command, "--loudness takes a regular file; %s is a stream", path.c_str());
        return std::nullopt;
    }
    return looks_like_wav(path) ? wav_loudness(command, path) : stream_loudness(command, path);
}

std::string loudness_text(const hl::voice::Loudness &loudness) {
    return "loudness:      " + number(loudness.integrated, "LUFS") + " integrated, " + number(loudness.range, "LU") +
           " range\ntrue peak:     " + number(loudness.true_peak, "dBTP") + "\n";
}

std::string loudness_json(const hl::voice::Loudness &loudness) {
    return ", \"integrated_loudness_lufs\": " + json_number(loudness.integrated) +
           ", \"loudness_range_lu\": " + json_number(loudness.range) +
           ", \"true_peak_dbtp\": " + json_number(loudness.true_peak);
}

}  // namespace hl::cli
