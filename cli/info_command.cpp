// harborlark info: what an LBR recording, an MPEG Layer II stream or a WAV file holds.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/decoded_stream.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/wav_facts.h"

namespace hl::cli {

namespace {

constexpr const char *kCommand = "info";

int describe_wav(const std::string &path, bool json) {
    const std::optional<WavFacts> wav = wav_facts(path);
    if (!wav) {
        complain(kCommand, "%s starts as a WAV file but cannot be read as one", path.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (json) {
        std::printf(
            "{\"kind\": \"WAV\", \"encoding\": \"%s\", \"extensible\": %s, \"frames\": %lld, "
            "\"play_time_ms\": %.0f, \"sampling_rate\": %d, \"channels\": %d, \"bits\": %d}\n",
            wav->encoding.c_str(), wav->extensible ? "true" : "false", static_cast<long long>(wav->samples),
            wav->seconds * 1000, wav->sampling_rate, wav->channels, wav->bits);
    } else {
        std::printf(
            "kind:          WAV%s\nencoding:      %s\nsamples:       %lld\nplay time:     %.3f s\n"
            "sampling rate: %d Hz\nchannels:      %d\n",
            wav->extensible ? " (WAVE_FORMAT_EXTENSIBLE)" : "", wav->encoding.c_str(),
            static_cast<long long>(wav->samples), wav->seconds, wav->sampling_rate, wav->channels);
        if (wav->bits) std::printf("bits:          %d\n", wav->bits);
    }
    return EXIT_OK;
}

int describe_stream(const std::string &path, bool json) {
    const int fd = open_input(kCommand, path);
    if (fd < 0) return EXIT_FAILURE_RESULT;
    std::string error;
    const std::optional<DecodedStream> s = decode_sound_stream(fd, path, PcmSink{}, error);
    if (fd != STDIN_FILENO) ::close(fd);
    if (!s) {
        complain(kCommand, "%s", error.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (json) {
        std::printf(
            "{\"kind\": \"%s\", \"layout\": \"%s\", \"frames\": %u, \"play_time_ms\": %.0f, "
            "\"bit_rate\": %u, \"sampling_rate\": %u, \"channels\": %u, \"truncated\": %s}\n",
            s->kind, s->layout, s->frames, s->seconds * 1000, s->nominal_bit_rate, s->stream_rate, s->stream_channels,
            s->truncated ? "true" : "false");
    } else {
        std::printf(
            "kind:          %s\nlayout:        %s\nframes:        %u\nplay time:     %.3f s\n"
            "bit rate:      %.1f kbit/s\nsampling rate: %u Hz\nchannels:      %u\n",
            s->kind, s->layout, s->frames, s->seconds, s->nominal_bit_rate / 1000.0, s->stream_rate,
            s->stream_channels);
        if (s->truncated) std::printf("note:          the last frame is cut short\n");
    }
    return EXIT_OK;
}

}  // namespace

void add_info_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand(kCommand, "Describe an LBR recording, an MPEG Layer II stream or a WAV file");
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "LBR recording, MP2 or WAV file (- reads an LBR or MP2 stream from standard input)")
        ->required();
    cmd->add_flag("--json", *json, "Print one JSON object");
    cmd->footer("Example:\n  harborlark info message.lbr --json");
    cmd->callback([path, json, &status] {
        if (auto refused = refuse_input(kCommand, *path, InputUse::stream)) {
            status = *refused;
            return;
        }
        status = !is_standard_stream(*path) && looks_like_wav(*path) ? describe_wav(*path, *json)
                                                                     : describe_stream(*path, *json);
    });
}

}  // namespace hl::cli
