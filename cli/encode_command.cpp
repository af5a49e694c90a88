// harborlark encode: sound files (WAV, or anything libsndfile reads) to LBR recording files
// laid out as the recorder writes them: the 32-byte header block, then the frames. The input
// is read, converted and coded piece by piece, so memory stays the same for any length.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/lbr_file_coder.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/voice_stage.h"
#include "cli/wav_facts.h"
#include "cli/wav_input.h"
#include "common/lbr_format.h"
#include "soundfile/lbr_rate_converter.h"

namespace hl::cli {

namespace {

constexpr const char *kCommand = "encode";
constexpr int kRate = hl::soundfile::kLbrRate;
constexpr sf_count_t kPiece = 4096;  // input frames read at a time

struct EncodeOptions {
    std::vector<std::string> files;
    std::string output_dir;  // several inputs: each becomes DIR/NAME.lbr
    int kbps = 12;
    int sf_spread = 31;
    int jobs = 1;  // files coded at once
    VoiceOptions voice;
};

class Progress {
public:
    // The bar needs a usable total: 0 would divide by zero in update(), and SF_COUNT_MAX is what
    // libsndfile reports for a length it cannot know. encode_one passes 0 to keep the bar off.
    explicit Progress(sf_count_t total)
        : total_(total), shown_(progress_shown() && total > 0 && total < SF_COUNT_MAX) {}
    ~Progress() {
        if (shown_ && last_ >= 0) std::fputc('\n', stderr);
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    void update(sf_count_t done) {
        if (!shown_) return;
        const int percent = static_cast<int>(std::min<sf_count_t>(done * 100 / total_, 100));
        // Redraws only when the whole percentage changes, over the same line by the carriage
        // return. 1800 of 4000 frames is 45 %, so 45 * 40 / 100 = 18 marks and 22 spaces are
        // drawn.
        if (percent == last_) return;
        last_ = percent;
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\rencoding [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(40 - filled), ' ').c_str(), percent);
    }

private:
    sf_count_t total_;
    bool shown_;
    int last_ = -1;
};

// The input as 8000 Hz 16-bit mono samples, a piece at a time; converted when it is anything else.
class SampleSource {
public:
    ~SampleSource() {
        if (file_) sf_close(file_);
        if (wav_fd_ >= 0) ::close(wav_fd_);
    }
    SampleSource() = default;
    SampleSource(const SampleSource &) = delete;
    SampleSource &operator=(const SampleSource &) = delete;

    bool open(const std::string &path) {
        const bool wav = open_wav(path);
        {
            // libsndfile keeps the error of a failed open in one place for the process; only
            // the open itself waits for the other inputs' opens.
            static std::mutex opening;
            std::lock_guard lock(opening);
            file_ = wav                        ? wav_->open(info_)
                    : is_standard_stream(path) ? sf_open_fd(STDIN_FILENO, SFM_READ, &info_, 0)
                                               : sf_open(path.c_str(), SFM_READ, &info_);
            if (!file_) {
                complain(kCommand, "cannot read %s: %s", path.c_str(), sf_strerror(nullptr));
                return false;
            }
        }
        native_ =
            info_.samplerate == kRate && info_.channels == 1 && (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        if (native_) return true;
        tell("harborlark encode: converting %s (%d Hz, %d channel%s) to 8000 Hz 16-bit mono\n", path.c_str(),
             info_.samplerate, info_.channels, info_.channels == 1 ? "" : "s");
        if (!converter_.open(info_.samplerate, info_.channels)) {
            complain(kCommand, "cannot resample %s: %s", path.c_str(), converter_.error().c_str());
            return false;
        }
        return true;
    }
    sf_count_t input_frames() const { return info_.frames; }
    sf_count_t frames_read() const { return read_; }

    // Appends the next samples to `pcm`; false at the end of the input.
    bool next(std::vector<int16_t> &pcm) {
        if (ended_) return false;
        if (native_) {
            const size_t at = pcm.size();
            pcm.resize(at + kPiece);
            const sf_count_t n = sf_readf_short(file_, pcm.data() + at, kPiece);
            pcm.resize(at + static_cast<size_t>(std::max<sf_count_t>(n, 0)));
            read_ += std::max<sf_count_t>(n, 0);
            ended_ = n <= 0;
            return !ended_;
        }
        interleaved_.resize(static_cast<size_t>(kPiece) * static_cast<size_t>(info_.channels));
        const sf_count_t n = std::max<sf_count_t>(sf_readf_float(file_, interleaved_.data(), kPiece), 0);
        read_ += n;
        ended_ = n == 0;
        converter_.convert(interleaved_.data(), static_cast<size_t>(n), pcm);
        return !ended_;
    }

private:
    // A WAV file is read with the sizes the players see.
    bool open_wav(const std::string &path) {
        if (is_standard_stream(path)) {
            if (!starts_as_wav(peek_standard_input(kWavSignatureBytes))) return false;
            wav_ = WavInput::of_stream(STDIN_FILENO, {});
            return wav_.has_value();
        }
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !looks_like_wav(path)) return false;
        wav_fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (wav_fd_ >= 0) wav_ = WavInput::of_file(path, wav_fd_);
        return wav_.has_value();
    }

    int wav_fd_ = -1;
    std::optional<WavInput> wav_;
    SNDFILE *file_ = nullptr;
    SF_INFO info_{};
    bool native_ = false;
    bool ended_ = false;
    sf_count_t read_ = 0;
    hl::soundfile::LbrRateConverter converter_;
    std::vector<float> interleaved_;
};

int encode_one(const EncodeOptions &options, const Job &job, const std::string &data_dir, bool show_progress) {
    int status = EXIT_OK;
    std::optional<Output> output = open_output(kCommand, job.output, {job.input}, status);
    if (!output) return status;
    SampleSource source;
    if (!source.open(job.input)) return EXIT_FAILURE_RESULT;
    LbrFileCoder coder;
    const auto write = [&output](const void *data, size_t size) { return output->file.write(data, size); };
    if (!coder.open(kCommand, options.kbps, options.sf_spread, data_dir, write)) return EXIT_FAILURE_RESULT;
    std::optional<VoiceStage> voice;
    if (options.voice.any()) voice.emplace(options.voice, kRate, 1);
    if (voice && !voice->refusal().empty()) {
        complain(kCommand, "%s", voice->refusal().c_str());
        return EXIT_FAILURE_RESULT;
    }

    Progress progress(show_progress ? source.input_frames() : 0);
    std::vector<int16_t> pcm;
    const auto code = [&] {
        coder.add(pcm);
        pcm.clear();
    };
    for (bool more = true; more && coder.write_error() == 0;) {
        const size_t before = pcm.size();
        more = source.next(pcm);
        if (voice && !voice->filter(pcm, before, !more, code)) {
            complain(kCommand, "%s: %s", job.input.c_str(), voice->error().c_str());
            return EXIT_FAILURE_RESULT;
        }
        code();
        progress.update(source.frames_read());
    }
    coder.finish();
    if (coder.write_error() != 0) {
        complain(kCommand, "cannot write %s: %s", job.output.c_str(), std::strerror(coder.write_error()));
        return EXIT_FAILURE_RESULT;
    }
    if (!commit_output(kCommand, *output)) return EXIT_FAILURE_RESULT;
    tell("%s: %zu frames, %zu bytes, %.2f s at %d kbit/s\n", job.output.c_str(), coder.frames(), coder.bytes(),
         static_cast<double>(coder.frames()) * LBR_FRAME_SAMPLES / kRate, options.kbps);
    return EXIT_OK;
}

int run_encode(const EncodeOptions &options) {
    const std::optional<std::vector<Job>> jobs = plan_jobs(kCommand, options.files, options.output_dir, "lbr");
    if (!jobs) return EXIT_USAGE;
    if (!options.output_dir.empty() && !make_output_dir(kCommand, options.output_dir)) return EXIT_FAILURE_RESULT;
    const std::optional<std::string> data_dir = encoder_data_dir(kCommand);
    if (!data_dir) return EXIT_FAILURE_RESULT;
    return run_jobs(*jobs, options.jobs, [&](const Job &job) {
        if (auto refused = refuse_input(kCommand, job.input, InputUse::stream)) return *refused;
        warn_if_misnamed(kCommand, job.output, "lbr", "an LBR recording");
        return encode_one(options, job, *data_dir, jobs->size() == 1);
    });
}

}  // namespace

void add_encode_command(CLI::App &app, int &status) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App *cmd = app.add_subcommand(kCommand, "Encode sound files into LBR recording files");
    cmd->add_option("FILES", options->files,
                    "IN OUT: the input sound file (WAV or any file libsndfile reads; other rates and channel counts "
                    "are converted; - reads standard input) and the LBR file to write (- writes standard output); "
                    "with -o DIR, every FILE is an input")
        ->required()
        ->default_str("");
    cmd->add_option("-o,--output-dir", options->output_dir,
                    "write each input FILE to DIR/NAME.lbr (DIR is made when missing); a FILE that cannot be "
                    "encoded is reported and the others are still encoded")
        ->default_str("none: IN OUT");
    cmd->add_option("-j,--jobs", options->jobs, "encode this many files at once")->check(in_range("--jobs", 1, 256));
    cmd->add_option("--kbps", options->kbps, "bit rate in kbit/s")
        ->check(one_of("--kbps", std::vector{8, 9, 10, 12, 14, 16}));
    cmd->add_option("--sf-spread", options->sf_spread, "largest scale-factor distance from the loudest band")
        ->check(one_of("--sf-spread", std::vector{15, 18, 21, 31}));
    add_voice_options(*cmd, options->voice);
    cmd->footer(
        "Examples:\n  harborlark encode message.wav message.lbr --kbps 16\n"
        "  harborlark encode -j 4 -o out/ one.wav two.wav three.wav\n"
        "  harborlark encode --clean --loudness noisy.wav message.lbr");
    cmd->callback([options, &status] { status = run_encode(*options); });
}

}  // namespace hl::cli
