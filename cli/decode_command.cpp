// harborlark decode: an LBR recording (any of its three layouts) or an MPEG Layer II stream to
// a sound file everyone plays: WAV, or FLAC, Ogg Vorbis, Ogg Opus or MP3 through libsndfile.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "engine/decoded_stream.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/voiced_writer.h"
#include "cli/pcm_bytes.h"
#include "soundfile/sound_file_writer.h"

namespace hl::cli {

using engine::decode_sound_stream;
using engine::DecodedStream;
using engine::PcmSink;

namespace {

constexpr const char *kCommand = "decode";

using hl::soundfile::Format;

// WAV comes from our own writer: the file the recorder writes, and one a pipe can carry.
bool own_wav(const Format &format) { return std::string_view(format.extension) == "wav"; }

// The WAV header goes first with sizes that say "unknown", as a pipe needs; a file gets its
// real sizes when the data is complete.
class WavWriter {
public:
    explicit WavWriter(Output &output) : output_(output) {}
    bool start(const DecodedStream &s) {
        std::array<uint8_t, engine::kWavHeaderSize> header = engine::wav_header(s.output);
        // Four 0xFF bytes make each size 0xFFFFFFFF. These values stay in the stream when finish()
        // finds that it cannot seek back.
        for (uint32_t offset : {engine::kWavRiffSizeOffset, engine::kWavDataSizeOffset}) {
            for (int i = 0; i < 4; ++i) header[offset + i] = 0xFF;
        }
        if (output_.file.write(header.data(), header.size())) return true;
        complain(kCommand, "cannot write %s: %s", output_.name.c_str(), std::strerror(errno));
        return false;
    }
    // The count is 64 bits wide so that it does not wrap past 4 GB; finish() clamps it to what the
    // header can hold.
    bool write(const uint8_t *pcm, size_t n) {
        data_ += n;
        return output_.file.write(pcm, n);
    }
    bool finish() {
        // The RIFF size covers the data plus the 36 header bytes that follow it, so the data size
        // is capped where adding 36 still fits in 32 bits. For 1000 bytes of samples the two sizes
        // are 1036 and 1000.
        const uint64_t largest = 0xFFFFFFFFu - 36;
        const auto data = static_cast<uint32_t>(std::min<uint64_t>(data_, largest));
        const uint32_t sizes[2][2] = {{engine::kWavRiffSizeOffset, data + 36}, {engine::kWavDataSizeOffset, data}};
        for (const auto &[offset, value] : sizes) {
            uint8_t bytes[4];
            // Least significant byte first, as WAV requires: 1036 is written as 0C 04 00 00.
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
            // A pipe fails with ESPIPE, which counts as success because the placeholder sizes
            // remain. For other errors the caller reports errno.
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
    SndfileWriter(Output &output, const Format &format) : output_(output), format_(format) {}

    bool start(const DecodedStream &s) {
        if (s.output.bits_per_sample != 16) {
            complain(kCommand, "%s takes 16-bit samples; the decoder gives %u-bit", format_.description,
                     s.output.bits_per_sample);
            return false;
        }
        channels_ = s.output.channels;
        const int rate = static_cast<int>(s.output.samples_per_sec);
        const hl::soundfile::OpenResult opened = writer_.open(output_.file.fd(), format_, rate, channels_);
        if (opened == hl::soundfile::OpenResult::cannot_resample) {
            complain(kCommand, "cannot resample to %d Hz for Ogg Opus: %s", hl::soundfile::kOpusRate,
                     writer_.error().c_str());
            return false;
        }
        if (writer_.resampling())
            complain(kCommand, "Ogg Opus takes no %d Hz: resampling to %d Hz", rate, hl::soundfile::kOpusRate);
        if (opened == hl::soundfile::OpenResult::cannot_hold) {
            complain(kCommand, "this system's libsndfile cannot write %s at %d Hz with %d channel%s",
                     format_.description, writer_.rate(), channels_, channels_ == 1 ? "" : "s");
            return false;
        }
        if (opened == hl::soundfile::OpenResult::cannot_open) {
            complain(kCommand, "cannot write %s to %s: %s", format_.description, output_.name.c_str(),
                     writer_.error().c_str());
            return false;
        }
        return true;
    }
    bool write(const uint8_t *pcm, size_t n) {
        samples_.clear();
        append_le_samples(pcm, n, samples_);
        return writer_.write(samples_.data(), samples_.size() / static_cast<size_t>(channels_));
    }
    bool finish() { return writer_.finish(); }

private:
    // Output and format are held by reference and must outlive the writer, as they do in
    // run_decode.
    Output &output_;
    const Format &format_;
    hl::soundfile::Writer writer_;
    int channels_ = 1;
    std::vector<int16_t> samples_;
};

struct DecodeOptions {
    std::vector<std::string> files;
    std::string output_dir;  // several inputs: each becomes DIR/NAME.EXT
    std::string format;      // empty: by the output's extension
    int jobs = 1;
    VoiceOptions voice;
};

const Format &chosen_format(const DecodeOptions &options, const std::string &output) {
    if (!options.format.empty()) {
        const Format &f = *hl::soundfile::format_named(options.format);
        warn_if_misnamed(kCommand, output, f.extension, f.description);
        return f;
    }
    if (const Format *f = hl::soundfile::format_named(extension_of(output))) return *f;
    const Format &wav = *hl::soundfile::format_named("wav");
    warn_if_misnamed(kCommand, output, wav.extension, wav.description);
    return wav;
}

template <typename Writer>
int decode_into(const Job &job, int fd, Output &output, Writer &writer, const Format &format) {
    int write_error = 0;  // errno of a failed write, kept from what follows
    PcmSink sink;
    sink.start = [&](const DecodedStream &s) { return writer.start(s); };
    sink.write = [&](const uint8_t *pcm, size_t n) {
        if (!writer.write(pcm, n)) write_error = errno ? errno : EIO;
        return write_error == 0;
    };
    std::string error;
    const std::optional<DecodedStream> s = decode_sound_stream(engine::StreamInput(fd), job.input, sink, error);
    if (!s) {
        if (write_error)
            complain(kCommand, "cannot write %s: %s", output.name.c_str(), std::strerror(write_error));
        else if (error != "write")
            complain(kCommand, "%s", error.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (!writer.finish()) {
        complain(kCommand, "cannot write %s: %s", output.name.c_str(), std::strerror(errno));
        return EXIT_FAILURE_RESULT;
    }
    if (!commit_output(kCommand, output)) return EXIT_FAILURE_RESULT;
    if (const std::string damage = s->damage(); !damage.empty())
        complain(kCommand, "warning: %s is damaged: %s", job.input.c_str(), damage.c_str());
    else if (s->truncated)
        complain(kCommand, "the last frame of %s is cut short", job.input.c_str());
    if (s->undecoded_bytes)
        complain(kCommand, "%llu bytes at the end of %s are no frames and were skipped",
                 static_cast<unsigned long long>(s->undecoded_bytes), job.input.c_str());
    tell("%s: %u frames, %.2f s, %u Hz, %u channel%s -> %s (%s)\n", job.input.c_str(), s->frames, s->seconds,
         s->output.samples_per_sec, s->output.channels, s->output.channels == 1 ? "" : "s", output.name.c_str(),
         format.description);
    return EXIT_OK;
}

template <typename Writer>
int decode_voiced(const DecodeOptions &options, const Job &job, int fd, Output &output, Writer &writer,
                  const Format &format) {
    if (!options.voice.any()) return decode_into(job, fd, output, writer, format);
    VoicedWriter<Writer> voiced(writer, options.voice, kCommand);
    return decode_into(job, fd, output, voiced, format);
}

int decode_one(const DecodeOptions &options, const Job &job) {
    if (auto refused = refuse_input(kCommand, job.input, InputUse::stream)) return *refused;
    const Format &format = chosen_format(options, job.output);
    int status = EXIT_OK;
    std::optional<Output> output = open_output(kCommand, job.output, {job.input}, status);
    if (!output) return status;
    const int fd = open_input(kCommand, job.input);
    if (fd < 0) return EXIT_FAILURE_RESULT;
    if (own_wav(format)) {
        WavWriter writer(*output);
        status = decode_voiced(options, job, fd, *output, writer, format);
    } else {
        SndfileWriter writer(*output, format);
        status = decode_voiced(options, job, fd, *output, writer, format);
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return status;
}

int run_decode(const DecodeOptions &options) {
    const std::string extension =
        options.format.empty() ? std::string("wav") : hl::soundfile::format_named(options.format)->extension;
    const std::optional<std::vector<Job>> jobs = plan_jobs(kCommand, options.files, options.output_dir, extension);
    if (!jobs) return EXIT_USAGE;
    if (!options.output_dir.empty() && !make_output_dir(kCommand, options.output_dir)) return EXIT_FAILURE_RESULT;
    return run_jobs(*jobs, options.jobs, [&](const Job &job) { return decode_one(options, job); });
}

}  // namespace

void add_decode_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand(
        kCommand, "Decode an LBR recording or an MPEG Layer II stream to WAV, FLAC, Ogg Vorbis, Ogg Opus or MP3");
    auto options = std::make_shared<DecodeOptions>();
    cmd->add_option("FILES", options->files,
                    "IN OUT: the LBR recording or MP2 file (- reads standard input) and the file to write, whose "
                    "extension (.wav, .flac, .ogg, .opus, .mp3) names the format (- writes WAV to standard "
                    "output); with -o DIR, every FILE is an input")
        ->required()
        ->default_str("");
    cmd->add_option("-o,--output-dir", options->output_dir,
                    "write each input FILE to DIR/NAME.wav, or NAME.EXT of --format (DIR is made when missing); a "
                    "FILE that cannot be decoded is reported and the others are still decoded")
        ->default_str("none: IN OUT");
    cmd->add_option("-j,--jobs", options->jobs, "work on this many files at once")->check(in_range("--jobs", 1, 256));
    std::vector<std::string> names;
    for (const Format &f : hl::soundfile::formats()) names.emplace_back(f.extension);
    cmd->add_option("--format", options->format, "format to write, whatever OUT's extension says")
        ->check(one_of("--format", names))
        ->default_str("by OUT's extension, else wav");
    add_voice_options(*cmd, options->voice);
    cmd->footer(
        "Examples:\n  harborlark decode message.lbr message.wav\n  harborlark decode message.lbr message.opus\n"
        "  harborlark decode - - --format flac < message.lbr > message.flac\n"
        "  harborlark decode -j 4 -o out/ --format flac one.lbr two.lbr song.mp2\n"
        "  harborlark decode --clean --loudness-target -18 old.lbr old.wav");
    cmd->callback([options, &status] { status = run_decode(*options); });
}

}  // namespace hl::cli
