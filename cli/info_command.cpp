// harborlark info: what an LBR recording or an MPEG Layer II stream holds.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/decoded_stream.h"

namespace hl::cli {

void add_info_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand("info", "Describe an LBR recording or an MPEG Layer II stream");
    auto path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "LBR recording or MP2 file")->required();
    cmd->add_flag("--json", *json, "Print one JSON object");
    cmd->footer("Example:\n  harborlark info message.lbr --json");
    cmd->callback([path, json, &status] {
        std::string error;
        const std::optional<DecodedStream> s = decode_sound_file(*path, false, error);
        if (!s) {
            std::fprintf(stderr, "harborlark info: %s\n", error.c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        if (*json) {
            std::printf("{\"kind\": \"%s\", \"layout\": \"%s\", \"frames\": %u, \"play_time_ms\": %.0f, "
                        "\"bit_rate\": %u, \"sampling_rate\": %u, \"channels\": %u, \"truncated\": %s}\n",
                        s->kind, s->layout, s->frames, s->seconds * 1000, s->nominal_bit_rate, s->stream_rate,
                        s->stream_channels, s->truncated ? "true" : "false");
        } else {
            std::printf("kind:          %s\nlayout:        %s\nframes:        %u\nplay time:     %.3f s\n"
                        "bit rate:      %.1f kbit/s\nsampling rate: %u Hz\nchannels:      %u\n",
                        s->kind, s->layout, s->frames, s->seconds, s->nominal_bit_rate / 1000.0, s->stream_rate,
                        s->stream_channels);
            if (s->truncated) std::printf("note:          the last frame is cut short\n");
        }
        status = EXIT_OK;
    });
}

}  // namespace hl::cli
