// harborlark decode: an LBR recording (any of its three layouts) or an MPEG Layer II stream to
// a sound file everyone plays: WAV, or FLAC, Ogg Vorbis, Ogg Opus or MP3 through libsndfile.
#include <sndfile.h>
#include <soxr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/decoded_stream.h"
#include "cli/messages.h"
#include "cli/user_files.h"

namespace hl::cli {

namespace {

constexpr const char *kCommand = "decode";

struct ExportFormat {
    const char *name;  // as --format and the extension spell it
    const char *description;
    int sndfile_format;  // 0: the WAV file the recorder writes, by our own writer
};

constexpr std::array kFormats{
    ExportFormat{"wav", "WAV", 0},
    ExportFormat{"flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    ExportFormat{"ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    ExportFormat{"opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    ExportFormat{"mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

const ExportFormat *format_named(const std::string &name) {
    for (const ExportFormat &f : kFormats) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// The WAV header goes first with sizes that say "unknown", as a pipe needs; a file gets its
// real sizes when the data is complete.
class WavWriter {
public:
    explicit WavWriter(Output &output) : output_(output) {}
    bool start(const DecodedStream &s) {
        std::array<uint8_t, engine::kWavHeaderSize> header = engine::wav_header(s.output);
        for (uint32_t offset : {engine::kWavRiffSizeOffset, engine::kWavDataSizeOffset}) {
            for (int i = 0; i < 4; ++i) header[offset + i] = 0xFF;
        }
        if (output_.file.write(header.data(), header.size())) return true;
        complain(kCommand, "cannot write %s: %s", output_.name.c_str(), std::strerror(errno));
        return false;
    }
    bool write(const uint8_t *pcm, size_t n) {
        data_ += n;
        return output_.file.write(pcm, n);
    }
    bool finish() {
        const uint64_t largest = 0xFFFFFFFFu - 36;
        const auto data = static_cast<uint32_t>(std::min<uint64_t>(data_, largest));
        const uint32_t sizes[2][2] = {{engine::kWavRiffSizeOffset, data + 36}, {engine::kWavDataSizeOffset, data}};
        for (const auto &[offset, value] : sizes) {
            uint8_t bytes[4];
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
            if (::pwrite(output_.file.fd(), bytes, 4, offset) != 4) return errno == ESPIPE;
        }
        return true;
    }

private:
    Output &output_;
    uint64_t data_ = 0;
};

class SndfileWriter {
public:
    SndfileWriter(Output &output, const ExportFormat &format) : output_(output), format_(format) {}
    ~SndfileWriter() {
        if (file_) sf_close(file_);
        if (resampler_) soxr_delete(resampler_);
    }
    SndfileWriter(const SndfileWriter &) = delete;
    SndfileWriter &operator=(const SndfileWriter &) = delete;

    bool start(const DecodedStream &s) {
        if (s.output.bits_per_sample != 16) {
            complain(kCommand, "%s takes 16-bit samples; the decoder gives %u-bit", format_.description,
                     s.output.bits_per_sample);
            return false;
        }
        channels_ = s.output.channels;
        SF_INFO info{};
        info.samplerate = static_cast<int>(s.output.samples_per_sec);
        info.channels = channels_;
        info.format = format_.sndfile_format;
        // Opus codes 8, 12, 16, 24 and 48 kHz only; other rates (MPEG's 44.1 kHz) go to 48 kHz.
        const bool opus = (format_.sndfile_format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
        if (opus && 48000 % info.samplerate != 0) {
            const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            soxr_error_t error = nullptr;
            resampler_ = soxr_create(info.samplerate, 48000, channels_, &error, &io, &quality, nullptr);
            if (error) {
                complain(kCommand, "cannot resample to 48000 Hz for Ogg Opus: %s", error);
                return false;
            }
            complain(kCommand, "Ogg Opus takes no %d Hz: resampling to 48000 Hz", info.samplerate);
            ratio_ = 48000.0 / info.samplerate;
            info.samplerate = 48000;
        }
        if (!sf_format_check(&info)) {
            complain(kCommand, "this system's libsndfile cannot write %s at %d Hz with %d channel%s", format_.description,
                     info.samplerate, info.channels, info.channels == 1 ? "" : "s");
            return false;
        }
        file_ = sf_open_fd(output_.file.fd(), SFM_WRITE, &info, 0);
        if (!file_) {
            complain(kCommand, "cannot write %s to %s: %s", format_.description, output_.name.c_str(), sf_strerror(nullptr));
            return false;
        }
        return true;
    }
    bool write(const uint8_t *pcm, size_t n) {
        samples_.resize(n / 2);
        for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        return resampler_ ? resample(samples_.data(), samples_.size() / channels_) : write_frames(samples_.data(), samples_.size() / channels_);
    }
    bool finish() {
        // A null input drains what the resampler holds back.
        if (resampler_ && !resample(nullptr, 0)) return false;
        const int closed = sf_close(file_);
        file_ = nullptr;
        return closed == 0;
    }

private:
    bool write_frames(const int16_t *samples, size_t frames) {
        return sf_writef_short(file_, samples, static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
    }
    bool resample(const int16_t *samples, size_t frames) {
        resampled_.resize((static_cast<size_t>(frames * ratio_) + 1024) * channels_);
        size_t produced = 0;
        do {
            if (soxr_process(resampler_, samples, frames, nullptr, resampled_.data(), resampled_.size() / channels_,
                             &produced) != nullptr ||
                !write_frames(resampled_.data(), produced))
                return false;
            frames = 0;  // the input was taken whole; what is left is the resampler's own
        } while (produced == resampled_.size() / channels_ || (samples == nullptr && produced > 0));
        return true;
    }

    Output &output_;
    const ExportFormat &format_;
    SNDFILE *file_ = nullptr;
    uint16_t channels_ = 1;
    std::vector<int16_t> samples_, resampled_;
    soxr_t resampler_ = nullptr;
    double ratio_ = 1;
};

struct DecodeOptions {
    std::string input;
    std::string output;
    std::string format;  // empty: by the output's extension
};

const ExportFormat &chosen_format(const DecodeOptions &options) {
    if (!options.format.empty()) {
        const ExportFormat &f = *format_named(options.format);
        warn_if_misnamed(kCommand, options.output, f.name, f.description);
        return f;
    }
    if (const ExportFormat *f = format_named(extension_of(options.output))) return *f;
    warn_if_misnamed(kCommand, options.output, "wav", "WAV");
    return kFormats[0];
}

template <typename Writer>
int decode_into(const DecodeOptions &options, int fd, Output &output, Writer &writer, const ExportFormat &format) {
    int write_error = 0;  // errno of a failed write, kept from what follows
    PcmSink sink;
    sink.start = [&](const DecodedStream &s) { return writer.start(s); };
    sink.write = [&](const uint8_t *pcm, size_t n) {
        if (!writer.write(pcm, n)) write_error = errno ? errno : EIO;
        return write_error == 0;
    };
    std::string error;
    const std::optional<DecodedStream> s = decode_sound_stream(fd, options.input, sink, error);
    if (!s) {
        if (write_error) complain(kCommand, "cannot write %s: %s", output.name.c_str(), std::strerror(write_error));
        else if (error != "write") complain(kCommand, "%s", error.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (!writer.finish()) {
        complain(kCommand, "cannot write %s: %s", output.name.c_str(), std::strerror(errno));
        return EXIT_FAILURE_RESULT;
    }
    if (!commit_output(kCommand, output)) return EXIT_FAILURE_RESULT;
    if (s->truncated) complain(kCommand, "the last frame of %s is cut short", options.input.c_str());
    if (s->undecoded_bytes)
        complain(kCommand, "%llu bytes at the end of %s are no frames and were skipped",
                 static_cast<unsigned long long>(s->undecoded_bytes), options.input.c_str());
    tell("%s: %u frames, %.2f s, %u Hz, %u channel%s -> %s (%s)\n", options.input.c_str(), s->frames, s->seconds,
         s->output.samples_per_sec, s->output.channels, s->output.channels == 1 ? "" : "s", output.name.c_str(),
         format.description);
    return EXIT_OK;
}

int run_decode(const DecodeOptions &options) {
    if (auto refused = refuse_input(kCommand, options.input, InputUse::stream)) return *refused;
    const ExportFormat &format = chosen_format(options);
    int status = EXIT_OK;
    std::optional<Output> output = open_output(kCommand, options.output, {options.input}, status);
    if (!output) return status;
    const int fd = open_input(kCommand, options.input);
    if (fd < 0) return EXIT_FAILURE_RESULT;
    if (format.sndfile_format == 0) {
        WavWriter writer(*output);
        status = decode_into(options, fd, *output, writer, format);
    } else {
        SndfileWriter writer(*output, format);
        status = decode_into(options, fd, *output, writer, format);
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return status;
}

}  // namespace

void add_decode_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand(kCommand, "Decode an LBR recording or an MPEG Layer II stream to WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3");
    auto options = std::make_shared<DecodeOptions>();
    cmd->add_option("IN", options->input, "LBR recording or MP2 file (- reads standard input)")->required();
    cmd->add_option("OUT", options->output,
                    "file to write; its extension (.wav, .flac, .ogg, .opus, .mp3) names the format; "
                    "- writes WAV to standard output")
        ->required();
    std::vector<std::string> names;
    for (const ExportFormat &f : kFormats) names.emplace_back(f.name);
    cmd->add_option("--format", options->format, "format to write, whatever OUT's extension says")
        ->check(one_of("--format", names))
        ->default_str("by OUT's extension, else wav");
    cmd->footer("Examples:\n  harborlark decode message.lbr message.wav\n  harborlark decode message.lbr message.opus\n"
                "  harborlark decode - - --format flac < message.lbr > message.flac");
    cmd->callback([options, &status] { status = run_decode(*options); });
}

}  // namespace hl::cli
