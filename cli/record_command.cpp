// harborlark record: records a voice message from the default input, or the one --device names,
// into an LBR or WAV file.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/lbr_file_coder.h"
#include "cli/measured_take.h"
#include "cli/messages.h"
#include "cli/sound_session.h"
#include "cli/user_files.h"
#include "cli/voice_stage.h"
#include "cli/window_keys.h"
#include "engine/hlsound.h"
#include "platform/clock.h"
#include "platform/devices/wave.h"

namespace hl::cli {

namespace {

// Records from the default input until the time limit or Ctrl+C, then saves the take under the
// name given. The callback passes the parsed options to record, which proves the output can be
// opened before it creates a recorder, sets the recorder's parameters and waits in the message
// loop. A single status runs through recording, stopping and saving: the first failure skips the
// later steps, and the recorder is deleted before the error is reported.
constexpr const char *kCommand = "record";

std::string system_reason(int error, uint16_t status) {
    return error != 0 ? std::strerror(error) : describe_status(status);
}

// The take's time, without its pauses.
class TakeClock {
public:
    bool paused() const { return paused_; }
    double seconds() const { return (before_ + (paused_ ? 0 : timeGetTime() - since_)) / 1000.0; }
    void toggle() {
        if (!paused_) before_ += timeGetTime() - since_;
        since_ = timeGetTime();
        paused_ = !paused_;
    }

private:
    DWORD since_ = timeGetTime();
    DWORD before_ = 0;
    bool paused_ = false;
};

// Keys of the terminal, one at a time and unechoed, posted to the loop as kTerminalKey; nothing
// when standard input is not a terminal.
constexpr UINT kTerminalKey = WM_USER + 16;  // apart from kSoundStopped (WM_USER + 2)

class TerminalKeys {
public:
    TerminalKeys() {
        if (!isatty(STDIN_FILENO) || pipe2(stop_, O_CLOEXEC) != 0) return;
        terminal_.emplace();
        reader_ = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
                if (fds[1].revents != 0) return;
                char key = 0;
                if ((fds[0].revents & (POLLIN | POLLHUP)) != 0 && read(STDIN_FILENO, &key, 1) != 1) return;
                if (key != 0) PostMessage(0, kTerminalKey, static_cast<unsigned char>(key), 0);
            }
        });
    }
    ~TerminalKeys() {
        if (reader_.joinable()) {
            (void)!write(stop_[1], "", 1);
            reader_.join();
        }
        for (int fd : stop_)
            if (fd >= 0) close(fd);
    }
    TerminalKeys(const TerminalKeys &) = delete;
    TerminalKeys &operator=(const TerminalKeys &) = delete;

private:
    std::optional<RawTerminal> terminal_;
    int stop_[2] = {-1, -1};
    std::thread reader_;
};

struct StopReason {
    uint16_t reason = STOP_REASON_NONE;
    int system_error = 0;
    uint32_t recorded_ms = 0;
    std::string file;  // the recorder's own
    std::string why;   // of a recording that stopped itself; empty when it did not
    std::string detail;
};

StopReason stop_reason(uint16_t recorder) {
    const RecorderStopReason given = engine_stop_reason(recorder);
    StopReason reason{
        given.reason, given.system_error, given.recorded_ms, given.file != nullptr ? given.file : "", {}, {}};
    switch (given.reason) {
    case STOP_REASON_WRITE_FAILED:
        reason.why = "the recording stopped";
        reason.detail = ": cannot write " + reason.file + ": " + system_reason(given.system_error, STATUS_WRITE_FAILED);
        break;
    case STOP_REASON_DEVICE_LOST: reason.why = "the sound device went away"; break;
    case STOP_REASON_INPUT_OVERRUN: reason.why = "sound came faster than it could be recorded and was dropped"; break;
    case STOP_REASON_FILE_FULL: reason.why = "the WAV file reached its size limit of 2 GiB"; break;
    default: break;
    }
    return reason;
}

// The wave input device a name or number given to --device names, as `harborlark devices`
// lists them; nullopt (said why) when none does.
std::optional<uint16_t> input_device_named(const std::string &given) {
    const uint16_t count = waveInGetNumDevs();
    std::string listed;
    for (uint16_t device = 0; device < count; ++device) {
        WAVEINCAPS caps{};
        if (waveInGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        const std::string name(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
        // Names longer than the record holds are kept cut, so a longer one given matches its start.
        if (given == std::to_string(device) || given == name ||
            (name.size() == sizeof caps.szPname - 1 && given.rfind(name, 0) == 0))
            return device;
        listed += (listed.empty() ? "" : ", ") + terminal_text(name);
    }
    complain(kCommand, "--device %s names no sound input (%s)", terminal_text(given).c_str(),
             listed.empty() ? "there is none" : listed.c_str());
    return std::nullopt;
}

struct RecordOptions {
    std::string out;
    double seconds = 10;
    int quality = 1;
    bool wav = false;
    std::string device;
    bool clean = false;
    VoiceOptions measured;  // --loudness and its target
};

int record(RecordOptions options) {
    const std::string &out = options.out;
    const double seconds = options.seconds;
    bool &wav = options.wav;
    const bool measured = options.measured.loudness;
    // A take is not recorded into a place it cannot be saved to.
    if (is_standard_stream(out)) {
        complain(kCommand, "a recording is saved to a file; name one");
        return EXIT_USAGE;
    }
    {
        int status = EXIT_OK;
        if (!open_output(kCommand, out, {}, status)) return status;
    }
    wav = wav || extension_of(out) == "wav";
    if (wav)
        warn_if_misnamed(kCommand, out, "wav", "a WAV file");
    else
        warn_if_misnamed(kCommand, out, "lbr", "an LBR recording");
    std::optional<uint16_t> input = WAVE_MAPPER;
    if (!options.device.empty() && !(input = input_device_named(options.device))) return EXIT_USAGE;
    // A measured take is coded at its end, so the encoder must be there before it starts.
    std::optional<std::string> data_dir;
    if (measured && !wav && !(data_dir = encoder_data_dir(kCommand))) return EXIT_FAILURE_RESULT;
    InterruptToMessage interrupts;
    uint16_t recorder = VIRT_WAV_REC_NEW(0, 0, wav || measured ? RECORDER_WAV : RECORDER_LBR);
    if (recorder == 0) {
        complain(kCommand, "%s: %s", out.c_str(), describe_status(STATUS_NO_MEMORY).c_str());
        return EXIT_FAILURE_RESULT;
    }
    RecorderParameter parameter{};
    parameter.type = PARAM_TIME_LIMIT;
    // The engine's limit of 0 records nothing; the tool's 0 is a take without a limit.
    parameter.value = seconds > 0 ? static_cast<int32_t>(seconds * 1000) : TIME_LIMIT_NONE;
    VIRT_REC_SET_PARAM(recorder, &parameter);
    parameter.type = PARAM_NOTIFY_MESSAGE;
    parameter.value = kSoundStopped;
    VIRT_REC_SET_PARAM(recorder, &parameter);
    parameter.type = PARAM_INPUT_DEVICE;
    parameter.value = *input;
    VIRT_REC_SET_PARAM(recorder, &parameter);
    if (!wav && !measured) {
        parameter.type = PARAM_QUALITY;
        parameter.value = options.quality;
        VIRT_REC_SET_PARAM(recorder, &parameter);
    }
    parameter.type = PARAM_VOICE_CLEANUP;
    parameter.value = options.clean ? 1 : 0;
    VIRT_REC_SET_PARAM(recorder, &parameter);

    uint16_t status = VIRT_REC_RECORD(recorder, 1);
    if (status != STATUS_OK) {
        VIRT_WAV_REC_DELETE(recorder);
        complain(kCommand, "%s: %s", out.c_str(), describe_status(status).c_str());
        return EXIT_FAILURE_RESULT;
    }
    TakeClock clock;
    const char *keys_help = isatty(STDIN_FILENO) ? "p pauses, q or Ctrl+C stops" : "Ctrl+C stops";
    auto show = [&] {
        if (!progress_shown()) return;
        const char *what = clock.paused() ? "Paused   " : "Recording";
        const double elapsed = clock.seconds();
        if (seconds > 0)
            std::fprintf(stderr, "\r%s %6.1f s of %.1f s (%s)\033[K", what, std::min(elapsed, seconds), seconds,
                         keys_help);
        else
            std::fprintf(stderr, "\r%s %6.1f s (%s)\033[K", what, elapsed, keys_help);
    };
    TerminalKeys keys;
    const auto on_key = [&](const MSG &msg) {
        if (msg.message != kTerminalKey || msg.hwnd != 0) return false;
        if (msg.wParam == 'q') VIRT_REC_RECORD(recorder, 0);
        if (msg.wParam == 'p' && VIRT_REC_PAUSE(recorder, clock.paused() ? 0 : 1) == STATUS_OK) {
            clock.toggle();
            show();
        }
        return true;
    };
    run_until_stopped([&] { VIRT_REC_RECORD(recorder, 0); }, show, on_key);
    VIRT_REC_RECORD(recorder, 0);  // a recording that stopped itself is told by its stop reason
    const StopReason stopped = stop_reason(recorder);

    // Whatever stopped the take, what was recorded goes to OUT; when it cannot, it stays in the
    // recordings folder for recover.
    std::optional<uint64_t> written;
    std::string kept = stopped.file;
    if (measured && !stopped.file.empty()) {
        constexpr int kKbps[] = {8, 9, 12, 16};  // by --quality
        written = save_measured_take(
            stopped.file, {out, wav, kKbps[options.quality - 1], data_dir.value_or(""), options.measured.target});
        if (!written) kept = keep_for_recover(stopped.file);
    } else {
        MediaLocator target{SAVE_FILE, 0, const_cast<char *>(out.c_str()), static_cast<uint32_t>(out.size())};
        const uint16_t saved = VIRT_REC_SAVE_AS(recorder, &target);
        if (saved == STATUS_OK) {
            written = target.size;
        } else {
            const StopReason save = stop_reason(recorder);
            kept = save.file;
            complain(kCommand, "%s: cannot write it: %s", out.c_str(), system_reason(save.system_error, saved).c_str());
        }
    }
    VIRT_WAV_REC_DELETE(recorder);
    const bool saved = written.has_value();
    // The recorder keeps its file after a failed write; once OUT holds the take, it goes.
    if (measured && saved) std::remove(stopped.file.c_str());
    const std::string kept_in = saved ? out : kept + " (harborlark recover saves it)";
    if (saved) tell("%s: %llu bytes\n", out.c_str(), static_cast<unsigned long long>(*written));
    if (!stopped.why.empty())
        complain(kCommand, "%s: %s after %.1f s%s; the recording so far is kept in %s", out.c_str(),
                 stopped.why.c_str(), stopped.recorded_ms / 1000.0, stopped.detail.c_str(), kept_in.c_str());
    else if (!saved)
        complain(kCommand, "%s: the recording is kept in %s", out.c_str(), kept_in.c_str());
    // A take that filled its file ended as a limit ends it; every other stop is a failure.
    return saved && (stopped.why.empty() || stopped.reason == STOP_REASON_FILE_FULL) ? EXIT_OK : EXIT_FAILURE_RESULT;
}

}  // namespace

void add_record_command(CLI::App &app, int &status) {
    static RecordOptions options;
    const std::map<std::string, int> qualities{{"low", 1}, {"good", 2}, {"very-good", 3}, {"radio", 4}};
    CLI::App *command = app.add_subcommand("record", "Record a voice message from the default sound input.");
    command->add_option("OUT", options.out, "File to write: WAV when its name ends in .wav or with --wav, else LBR")
        ->required();
    command
        ->add_option("--seconds", options.seconds,
                     "Time limit in seconds; 0 records until Ctrl+C (a WAV file, and a take with --loudness, ends at "
                     "2 GiB)")
        ->check(in_range("--seconds", 0.0, 3600.0));
    command
        ->add_option("--quality", options.quality, "LBR quality: low 8.0, good 9.0, very-good 12.0, radio 16.0 kbit/s")
        ->transform(CLI::Validator(
            [qualities](std::string &given) {
                std::string lower = given;
                for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const auto found = qualities.find(lower);
                if (found == qualities.end())
                    return std::string("--quality must be one of low, good, very-good or radio");
                given = std::to_string(found->second);
                return std::string();
            },
            ""))
        ->default_str("low");
    command->add_flag("--wav", options.wav, "Record 16-bit PCM into a WAV file instead of LBR");
    command->add_option("--device", options.device,
                        "Sound input to record from, by its name or number as `harborlark devices` lists them "
                        "(default: the system's default input)");
    command->add_flag("--clean", options.clean,
                      "Clean up the voice as it is recorded: a high-pass filter, noise suppression and a peak "
                      "limiter (the level shown is the cleaned sound)");
    add_loudness_options(*command, options.measured,
                         "Bring the whole take to the target loudness (EBU R128), its true peak limited to -1 dBTP: "
                         "the take is kept as PCM in the recordings folder, then measured and coded once when it "
                         "stops");
    command->footer(
        "Examples:\n  harborlark record message.lbr --seconds 30 --quality radio\n"
        "  harborlark record --clean --loudness message.lbr --seconds 0");
    command->callback([&status] { status = record(options); });
}

}  // namespace hl::cli
