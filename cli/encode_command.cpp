// harborlark encode: a WAV file (or any sound file libsndfile reads) to an LBR recording file
// laid out as the recorder writes it: the 32-byte header block, then the frames.
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "encoder/qsaelbr.h"
#include "engine/recording_files.h"
#include "platform/files.h"

namespace hl::cli {

namespace {

constexpr int kRate = 8000;
constexpr int kFrameSamples = 384;
constexpr int kCodecDelay = 96 + 481;  // the decoded output lags the input by this much
constexpr int kFrameRoom = 256;

struct EncodeOptions {
    std::string input;
    std::string output;
    int kbps = 12;
    int sf_spread = 31;
};

// 8000 Hz 16-bit mono samples of the input, converted when it is anything else.
std::optional<std::vector<int16_t>> read_input(const std::string &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "harborlark encode: cannot read %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return std::nullopt;
    }
    bool native = info.samplerate == kRate && info.channels == 1 && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    std::vector<int16_t> pcm;
    if (native) {
        pcm.resize(static_cast<size_t>(info.frames));
        pcm.resize(static_cast<size_t>(sf_readf_short(file, pcm.data(), info.frames)));
        sf_close(file);
        return pcm;
    }
    std::fprintf(stderr, "harborlark encode: converting %s (%d Hz, %d channel%s) to 8000 Hz 16-bit mono\n",
                 path.c_str(), info.samplerate, info.channels, info.channels == 1 ? "" : "s");
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_count_t frames = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(static_cast<size_t>(frames));
    for (size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += interleaved[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
        mono[i] = sum / static_cast<float>(info.channels);
    }
    std::vector<float> resampled(mono.size() * kRate / static_cast<size_t>(info.samplerate) + 64);
    size_t produced = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = soxr_oneshot(info.samplerate, kRate, 1, mono.data(), mono.size(), nullptr, resampled.data(),
                                      resampled.size(), &produced, &io, &quality, nullptr);
    if (error != nullptr) {
        std::fprintf(stderr, "harborlark encode: cannot resample %s: %s\n", path.c_str(), error);
        return std::nullopt;
    }
    pcm.resize(produced);
    for (size_t i = 0; i < produced; ++i)
        pcm[i] = static_cast<int16_t>(std::clamp(std::lround(resampled[i] * 32768.0f), -32768L, 32767L));
    return pcm;
}

class Progress {
public:
    explicit Progress(size_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
    ~Progress() {
        if (shown_) std::fputc('\n', stderr);
    }
    void update(size_t done) {
        if (!shown_ || total_ == 0) return;
        int percent = static_cast<int>(done * 100 / total_);
        if (percent == last_) return;
        last_ = percent;
        int filled = percent * 40 / 100;
        std::fprintf(stderr, "\rencoding [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(40 - filled), ' ').c_str(), percent);
    }

private:
    size_t total_;
    bool shown_;
    int last_ = -1;
};

int run_encode(const EncodeOptions &options) {
    auto pcm = read_input(options.input);
    if (!pcm) return EXIT_FAILURE_RESULT;
    auto data_file = hl::platform::find_data_file("tat32.bin");
    if (!data_file) {
        std::fprintf(stderr, "harborlark encode: the encoder's data files \"TCP32.BIN\" and \"TAT32.BIN\" were not found "
                             "(searched the program's directory, HARBORLARK_DATA_DIR and the installed data directory)\n");
        return EXIT_FAILURE_RESULT;
    }
    int16_t opened = LBRENCOPEN(static_cast<int16_t>(options.kbps), static_cast<int16_t>(options.sf_spread), data_file->c_str());
    if (opened != LBRENC_OK) {
        std::fprintf(stderr, "harborlark encode: cannot open the encoder with %s: %s\n", data_file->c_str(),
                     opened == LBRENC_BAD_DATA_PATH ? "the path is too long" : "the data files are missing or damaged");
        return EXIT_FAILURE_RESULT;
    }
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "harborlark encode: cannot create %s\n", options.output.c_str());
        LBRENCCLOSE();
        return EXIT_FAILURE_RESULT;
    }
    // Whole frames, enough of them for the codec's delay to let the last input sample out.
    size_t frames = (pcm->size() + kCodecDelay + kFrameSamples - 1) / kFrameSamples;
    pcm->resize(frames * kFrameSamples, 0);

    auto header = hl::engine::lbr_header_block(static_cast<uint16_t>(options.kbps));
    out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
    Progress progress(frames);
    uint8_t frame[kFrameRoom];
    size_t bytes = header.size();
    for (size_t f = 0; f < frames && out; ++f) {
        uint16_t length = LBRENCODE(pcm->data() + f * kFrameSamples, frame, 1, 0);
        out.write(reinterpret_cast<const char *>(frame), length);
        bytes += length;
        progress.update(f + 1);
    }
    LBRENCCLOSE();
    out.close();
    if (!out) {
        std::fprintf(stderr, "harborlark encode: cannot write %s\n", options.output.c_str());
        std::remove(options.output.c_str());
        return EXIT_FAILURE_RESULT;
    }
    std::printf("%s: %zu frames, %zu bytes, %.2f s at %d kbit/s\n", options.output.c_str(), frames, bytes,
                static_cast<double>(frames) * kFrameSamples / kRate, options.kbps);
    return EXIT_OK;
}

}  // namespace

void add_encode_command(CLI::App &app, int &status) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App *cmd = app.add_subcommand("encode", "Encode a sound file into an LBR recording file");
    cmd->add_option("IN", options->input, "input sound file (WAV; other rates and channel counts are converted)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_option("OUT", options->output, "LBR file to write")->required();
    cmd->add_option("--kbps", options->kbps, "bit rate in kbit/s")->check(CLI::IsMember({8, 9, 10, 12, 14, 16}))->capture_default_str();
    cmd->add_option("--sf-spread", options->sf_spread, "largest scale-factor distance from the loudest band")
        ->check(CLI::IsMember({15, 18, 21, 31}))
        ->capture_default_str();
    cmd->footer("Example:\n  harborlark encode message.wav message.lbr --kbps 16");
    cmd->callback([options, &status] { status = run_encode(*options); });
}

}  // namespace hl::cli
