// harborlark mp2wav: an MPEG Layer II file converted to a WAV file by the MPEG decoder
// library's own conversion, with a progress bar. The library seeks in both files, so standard
// input and output pass through temporary files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "decoder/qsadmpg.h"
#include "platform/files.h"

namespace hl::cli {

namespace {

// Converts by handing the decoder library two handles, reopened from descriptors that convert has
// prepared. An input that is not a regular file is spooled first, and an output that is replaced
// in place is written to a temporary file and copied out afterwards. The library feeds ProgressBar
// through a callback that is set only around the conversion. commit_output comes last, so a failed
// conversion or copy returns without it. The text tables are indexed by the setting numbers and
// must keep their order.
constexpr const char *kCommand = "mp2wav";
constexpr const char *kReductions[] = {"full rate", "half rate", "quarter rate"};
constexpr const char *kPrecisions[] = {"integer", "floating", "mixed", "quick"};
constexpr const char *kModes[] = {"stereo", "mono", "left channel", "right channel"};

// One line on stderr, redrawn when the percentage moves.
class ProgressBar {
public:
    void show(uint32_t done, uint32_t total) {
        if (!progress_shown()) return;
        // The product is taken in 64 bits, since done * 100 would overflow 32 bits once done
        // passes 42,949,672. A total of 0 counts as complete.
        const int percent = total == 0 ? 100 : static_cast<int>(uint64_t{done} * 100 / total);
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int kWidth = 40;
        // Rounded down: 33 percent fills 13 of the 40 cells. This counts on done staying within
        // total, so that the number of blanks cannot go negative.
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, ' ').c_str(), percent);
        std::fflush(stderr);
    }
    void finish() const {
        if (shown_ >= 0) std::fputc('\n', stderr);
    }

private:
    // -1 equals no percentage, so even 0% gets drawn, and finish can tell that there is no line to
    // end.
    int shown_ = -1;
};

// The settings the decoder libraries keep, with what the command line overrides.
DecodeSettings chosen_settings(int reduction, int mode) {
    DecodeSettings settings{};
    qsadmpg::GETDECODEINISETTINGS("QMSOUND.INI", &settings);
    // A negative argument means that the option was not given. 0 cannot serve for that, being a
    // real choice in both settings, so the saved value is kept only below 0.
    if (reduction >= 0) settings.reduction = static_cast<int16_t>(reduction);
    if (mode >= 0) settings.mode = static_cast<int16_t>(mode);
    return settings;
}

// Saved settings may hold numbers outside the tables; those, negative ones included, are named
// unknown instead of being used as an index.
const char *text_of(const char *const *texts, size_t count, int16_t value) {
    return value >= 0 && static_cast<size_t>(value) < count ? texts[value] : "unknown";
}

// Tells the rate, channels and settings of the conversion, and how to change them.
void tell_settings(int fd, const DecodeSettings &settings) {
    std::vector<uint8_t> head(10000);
    // pread takes the head from offset 0 without moving the descriptor's position. The buffer must
    // not grow beyond 32767 bytes, because the count is passed on as int16_t.
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    PcmWaveFormat format{};
    if (n > 0 && qsadmpg::PREPSYNCSOUND(head.data(), static_cast<int16_t>(n), &format, settings) >= 0)
        tell("harborlark mp2wav: writing %u Hz, %u channel%s, %u-bit", format.samples_per_sec, format.channels,
             format.channels == 1 ? "" : "s", format.bits_per_sample);
    else
        tell("harborlark mp2wav: converting");
    // Continues the line that either branch above began, which is why neither ends in a newline.
    tell(
        " (%s, %s precision, %s); --reduction and --mode change this run, harborlark decode-settings the saved "
        "settings\n",
        text_of(kReductions, 3, settings.reduction), text_of(kPrecisions, 4, settings.precision),
        text_of(kModes, 4, settings.mode));
}

// The descriptor as a handle of the file functions.
HFILE handle_of(int fd) { return _lopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), OF_READWRITE); }

bool copy_out(int from, Output &output) {
    char buffer[65536];
    // Rewinds so that the copy starts at the first byte, wherever the position stood.
    if (::lseek(from, 0, SEEK_SET) != 0) return false;
    // A read of 0 is the end of the file. One interrupted by a signal has delivered nothing and is
    // repeated; any other failure, in reading or writing, gives up.
    for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !output.file.write(buffer, static_cast<size_t>(n))) return false;
    }
    return true;
}

int convert(const std::string &input, const std::string &output_name, int reduction, int mode) {
    if (auto refused = refuse_input(kCommand, input, InputUse::stream)) return *refused;
    warn_if_misnamed(kCommand, output_name, "wav", "WAV");
    int status = EXIT_OK;
    std::optional<Output> output = open_output(kCommand, output_name, {input}, status);
    if (!output) return status;

    struct stat info {};
    // Only a regular file given by name is used directly. Standard input, even when redirected
    // from a file, goes through the spool like a pipe.
    const bool seekable_input =
        !is_standard_stream(input) && ::stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    int in_fd = open_input(kCommand, input);
    if (in_fd < 0) return EXIT_FAILURE_RESULT;
    if (!seekable_input) {
        const int spool = spooled(in_fd);
        // Standard input was not opened here and stays open. A failed spool leaves in_fd negative,
        // which the check below catches.
        if (in_fd != STDIN_FILENO) ::close(in_fd);
        in_fd = spool;
    }
    // Unless the output is replaced in place, the library writes straight into the output's own
    // descriptor, and the copying step falls away.
    const bool direct = !output->file.replaces_in_place();
    const int out_fd = direct ? output->file.fd() : temporary_file();
    if (in_fd < 0 || out_fd < 0) {
        complain(kCommand, "cannot read %s: %s", input.c_str(), std::strerror(errno));
        return EXIT_FAILURE_RESULT;
    }
    const DecodeSettings settings = chosen_settings(reduction, mode);
    tell_settings(in_fd, settings);
    // Each handle is a separate opening of the same file, so closing it leaves the descriptor
    // open; that one needs its own close.
    const HFILE in = handle_of(in_fd), out = handle_of(out_fd);
    ProgressBar bar;
    qsadmpg::set_decode_progress([&bar](uint32_t done, uint32_t total) { bar.show(done, total); });
    // 1 means success. A handle that could not be opened gives 0 and so takes the same way out as
    // a failed conversion.
    const int16_t converted = in >= 0 && out >= 0 ? qsadmpg::DECODEFILETOFILE(in, out, settings) : 0;
    // The callback refers to bar, a local variable, so it must be withdrawn before convert
    // returns.
    qsadmpg::set_decode_progress(nullptr);
    bar.finish();
    if (in >= 0) _lclose(in);
    if (out >= 0) _lclose(out);
    ::close(in_fd);
    // The library has told what went wrong with the conversion.
    if (converted != 1) {
        // Only the temporary file's descriptor is closed here; a direct one belongs to output.
        if (!direct) ::close(out_fd);
        return EXIT_FAILURE_RESULT;
    }
    if (!direct) {
        const bool copied = copy_out(out_fd, *output);
        // Kept before close, which may overwrite errno and with it the reason for the complaint.
        const int copy_error = errno;
        ::close(out_fd);
        if (!copied) {
            complain(kCommand, "cannot write %s: %s", output_name.c_str(), std::strerror(copy_error));
            return EXIT_FAILURE_RESULT;
        }
    }
    if (!commit_output(kCommand, *output)) return EXIT_FAILURE_RESULT;
    tell("%s -> %s\n", input.c_str(), output_name.c_str());
    return EXIT_OK;
}

}  // namespace

void add_mp2wav_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand(kCommand, "Convert an MPEG Layer II file to a WAV file");
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    // -1 lies outside the range the option accepts, so it can only mean "not given"; default_str
    // keeps it out of the help text.
    auto reduction = std::make_shared<int>(-1);
    auto mode = std::make_shared<int>(-1);
    cmd->add_option("IN", *input, "MP2 file (- reads standard input)")->required();
    cmd->add_option("OUT", *output, "WAV file to write (- writes standard output)")->required();
    cmd->add_option("--reduction", *reduction, "0 full rate, 1 half, 2 quarter")
        ->check(in_range("--reduction", 0, 2))
        ->default_str("the saved setting");
    cmd->add_option("--mode", *mode, "0 stereo, 1 mono, 2 left, 3 right")
        ->check(in_range("--mode", 0, 3))
        ->default_str("the saved setting");
    cmd->footer(
        "The saved settings are those of harborlark decode-settings; it tells what it converts with.\nExample:\n"
        "  harborlark mp2wav song.mp2 song.wav --reduction 0");
    cmd->callback([input, output, reduction, mode, &status] { status = convert(*input, *output, *reduction, *mode); });
}

}  // namespace hl::cli
