// harborlark decode: an LBR recording (any of its three layouts) or an MPEG
// Layer II stream to a RIFF WAVE file of the decoded PCM.
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/decoded_stream.h"

namespace hl::cli {

namespace {

bool write_wav(const std::string &path, const DecodedStream &s) {
    std::array<uint8_t, engine::kWavHeaderSize> header = engine::wav_header(s.output);
    const auto data = static_cast<uint32_t>(s.pcm.size());
    const uint32_t sizes[2][2] = {{engine::kWavRiffSizeOffset, data + 36}, {engine::kWavDataSizeOffset, data}};
    for (const auto &[offset, value] : sizes) {
        for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(header.data()), header.size());
    out.write(reinterpret_cast<const char *>(s.pcm.data()), static_cast<std::streamsize>(s.pcm.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

void add_decode_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand("decode", "Decode an LBR recording or an MPEG Layer II stream to a WAV file");
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    cmd->add_option("IN", *input, "LBR recording or MP2 file")->required();
    cmd->add_option("OUT", *output, "WAV file to write")->required();
    cmd->footer("Example:\n  harborlark decode message.lbr message.wav");
    cmd->callback([input, output, &status] {
        std::string error;
        const std::optional<DecodedStream> s = decode_sound_file(*input, true, error);
        if (!s) {
            std::fprintf(stderr, "harborlark decode: %s\n", error.c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        if (s->truncated) std::fprintf(stderr, "harborlark decode: the last frame of %s is cut short\n", input->c_str());
        if (s->undecoded_bytes)
            std::fprintf(stderr, "harborlark decode: %u bytes at the end of %s are no frames and were skipped\n",
                         s->undecoded_bytes, input->c_str());
        if (!write_wav(*output, *s)) {
            std::fprintf(stderr, "harborlark decode: cannot write %s\n", output->c_str());
            std::remove(output->c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        std::printf("%s: %u frames, %.2f s, %u Hz, %u channel%s -> %s\n", input->c_str(), s->frames, s->seconds,
                    s->output.samples_per_sec, s->output.channels, s->output.channels == 1 ? "" : "s",
                    output->c_str());
        status = EXIT_OK;
    });
}

}  // namespace hl::cli
