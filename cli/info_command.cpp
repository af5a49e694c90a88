// harborlark info: what an LBR recording, an MPEG Layer II stream or a WAV file holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "engine/decoded_stream.h"
#include "cli/loudness_info.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/wav_facts.h"

namespace hl::cli {

using engine::decode_sound_stream;
using engine::DecodedStream;
using engine::PcmSink;

namespace {

constexpr const char *kCommand = "info";

int describe_wav(const std::optional<WavFacts> &wav, const std::string &name, bool json, const std::string &extra) {
    if (!wav) {
        complain(kCommand, "%s starts as a WAV file but cannot be read as one", name.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (json) {
        std::printf(
            "{\"kind\": \"WAV\", \"encoding\": \"%s\", \"extensible\": %s, \"frames\": %lld, "
            "\"play_time_ms\": %.0f, \"sampling_rate\": %d, \"channels\": %d, \"bits\": %d%s}\n",
            wav->encoding.c_str(), wav->extensible ? "true" : "false", static_cast<long long>(wav->samples),
            wav->seconds * 1000, wav->sampling_rate, wav->channels, wav->bits, extra.c_str());
    } else {
        std::printf(
            "kind:          WAV%s\nencoding:      %s\nsamples:       %lld\nplay time:     %.3f s\n"
            "sampling rate: %d Hz\nchannels:      %d\n",
            wav->extensible ? " (WAVE_FORMAT_EXTENSIBLE)" : "", wav->encoding.c_str(),
            static_cast<long long>(wav->samples), wav->seconds, wav->sampling_rate, wav->channels);
        if (wav->bits) std::printf("bits:          %d\n", wav->bits);
        std::fputs(extra.c_str(), stdout);
    }
    return EXIT_OK;
}

int describe_stream(int fd, const std::string &name, bool json, const std::string &extra,
                    std::string_view already_read = {}) {
    std::string error;
    const std::optional<DecodedStream> s =
        decode_sound_stream(engine::StreamInput(fd), name, PcmSink{}, error, already_read);
    if (!s) {
        complain(kCommand, "%s", error.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (json) {
        std::printf(
            "{\"kind\": \"%s\", \"layout\": \"%s\", \"frames\": %u, \"play_time_ms\": %.0f, "
            "\"bit_rate\": %u, \"sampling_rate\": %u, \"channels\": %u, \"truncated\": %s%s}\n",
            s->kind, s->layout, s->frames, s->seconds * 1000, s->nominal_bit_rate, s->stream_rate, s->stream_channels,
            s->truncated ? "true" : "false", extra.c_str());
    } else {
        std::printf(
            "kind:          %s\nlayout:        %s\nframes:        %u\nplay time:     %.3f s\n"
            "bit rate:      %.1f kbit/s\nsampling rate: %u Hz\nchannels:      %u\n",
            s->kind, s->layout, s->frames, s->seconds, s->nominal_bit_rate / 1000.0, s->stream_rate,
            s->stream_channels);
        if (s->truncated) std::printf("note:          the last frame is cut short\n");
        std::fputs(extra.c_str(), stdout);
    }
    return EXIT_OK;
}

// A stream (standard input, a FIFO, a process substitution) is looked at once: its start says
// what it is, and it is read on from there, never reopened or kept.
int describe_stream_input(int fd, const std::string &name, bool json) {
    const std::string extra;  // --loudness takes no stream
    char head[kWavSignatureBytes];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            complain(kCommand, "cannot read %s: %s", name.c_str(), std::strerror(errno));
            return EXIT_FAILURE_RESULT;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    const std::string_view already_read(head, got);
    if (!starts_as_wav(already_read)) return describe_stream(fd, name, json, extra, already_read);
    return describe_wav(wav_facts_of_stream(fd, already_read), name, json, extra);
}

int describe_file(const std::string &path, bool json, const std::string &extra) {
    struct stat info {};
    const bool regular = !is_standard_stream(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (regular && looks_like_wav(path)) return describe_wav(wav_facts(path), path, json, extra);
    const int fd = open_input(kCommand, path);
    if (fd < 0) return EXIT_FAILURE_RESULT;
    const int status = regular ? describe_stream(fd, path, json, extra) : describe_stream_input(fd, path, json);
    if (fd != STDIN_FILENO) ::close(fd);
    return status;
}

}  // namespace

void add_info_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand(kCommand, "Describe an LBR recording, an MPEG Layer II stream or a WAV file");
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "LBR recording, MP2 or WAV file (- reads standard input)")->required();
    cmd->add_flag("--json", *json, "Print one JSON object");
    auto loudness = std::make_shared<bool>(false);
    cmd->add_flag("--loudness", *loudness,
                  "also measure the integrated loudness, loudness range and true peak (EBU R128; a regular file)");
    cmd->footer("Examples:\n  harborlark info message.lbr --json\n  harborlark info --loudness message.wav");
    cmd->callback([path, json, loudness, &status] {
        if (auto refused = refuse_input(kCommand, *path, InputUse::stream)) {
            status = *refused;
            return;
        }
        std::string extra;
        if (*loudness) {
            const std::optional<hl::voice::Loudness> measured = measure_file_loudness(kCommand, *path);
            if (!measured) {
                status = EXIT_FAILURE_RESULT;
                return;
            }
            extra = *json ? loudness_json(*measured) : loudness_text(*measured);
        }
        status = describe_file(*path, *json, extra);
    });
}

}  // namespace hl::cli
