// harborlark mp2wav: an MPEG Layer II file converted to a WAV file by the
// MPEG decoder library's own conversion, with a progress bar.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "decoder/qsadmpg.h"
#include "platform/files.h"

namespace hl::cli {

namespace {

// One line on stderr, redrawn when the percentage moves.
class ProgressBar {
public:
    void show(uint32_t done, uint32_t total) {
        const int percent = total == 0 ? 100 : static_cast<int>(uint64_t{done} * 100 / total);
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), percent);
        std::fflush(stderr);
    }
    void finish() const {
        if (shown_ >= 0) std::fputc('\n', stderr);
    }

private:
    int shown_ = -1;
};

// The settings the decoder libraries keep, with what the command line overrides.
DecodeSettings chosen_settings(int reduction, int mode) {
    DecodeSettings settings{};
    qsadmpg::GETDECODEINISETTINGS("QMSOUND.INI", &settings);
    if (reduction >= 0) settings.reduction = static_cast<int16_t>(reduction);
    if (mode >= 0) settings.mode = static_cast<int16_t>(mode);
    return settings;
}

}  // namespace

void add_mp2wav_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand("mp2wav", "Convert an MPEG Layer II file to a WAV file");
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    auto reduction = std::make_shared<int>(-1);
    auto mode = std::make_shared<int>(-1);
    cmd->add_option("IN", *input, "MP2 file")->required();
    cmd->add_option("OUT", *output, "WAV file to write")->required();
    cmd->add_option("--reduction", *reduction, "0 full rate, 1 half, 2 quarter (default: the saved setting)")
        ->check(CLI::Range(0, 2));
    cmd->add_option("--mode", *mode, "0 stereo, 1 mono, 2 left, 3 right (default: the saved setting)")
        ->check(CLI::Range(0, 3));
    cmd->footer("The saved settings are those of harborlark decode-settings.\nExample:\n"
                "  harborlark mp2wav song.mp2 song.wav --reduction 0");
    cmd->callback([input, output, reduction, mode, &status] {
        const HFILE in = _lopen(input->c_str(), OF_READ);
        if (in < 0) {
            std::fprintf(stderr, "harborlark mp2wav: cannot open %s\n", input->c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        const HFILE out = _lcreat(output->c_str(), 0);
        if (out < 0) {
            _lclose(in);
            std::fprintf(stderr, "harborlark mp2wav: cannot create %s\n", output->c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        ProgressBar bar;
        qsadmpg::set_decode_progress([&bar](uint32_t done, uint32_t total) { bar.show(done, total); });
        const int16_t converted = qsadmpg::DECODEFILETOFILE(in, out, chosen_settings(*reduction, *mode));
        qsadmpg::set_decode_progress(nullptr);
        bar.finish();
        _lclose(in);
        _lclose(out);
        if (converted != 1) {
            // The library has told what went wrong.
            std::remove(output->c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        std::printf("%s -> %s\n", input->c_str(), output->c_str());
        status = EXIT_OK;
    });
}

}  // namespace hl::cli
