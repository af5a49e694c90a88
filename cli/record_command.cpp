// harborlark record: records a voice message from the default input into an LBR or WAV file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/sound_session.h"
#include "cli/user_files.h"
#include "engine/hlsound.h"
#include "platform/clock.h"

namespace hl::cli {

namespace {

constexpr const char *kCommand = "record";

int record(const std::string &out, double seconds, int quality, bool wav) {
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
    InterruptToMessage interrupts;
    uint16_t recorder = VIRT_WAV_REC_NEW(0, 0, wav ? RECORDER_WAV : RECORDER_LBR);
    if (recorder == 0) {
        complain(kCommand, "%s", describe_status(STATUS_NO_MEMORY).c_str());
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
    if (!wav) {
        parameter.type = PARAM_QUALITY;
        parameter.value = quality;
        VIRT_REC_SET_PARAM(recorder, &parameter);
    }

    uint16_t status = VIRT_REC_RECORD(recorder, 1);
    if (status == STATUS_OK) {
        DWORD started = timeGetTime();
        auto show = [&] {
            if (!progress_shown()) return;
            const double elapsed = (timeGetTime() - started) / 1000.0;
            if (seconds > 0)
                std::fprintf(stderr, "\rRecording %6.1f s of %.1f s (Ctrl+C stops)", std::min(elapsed, seconds),
                             seconds);
            else
                std::fprintf(stderr, "\rRecording %6.1f s (Ctrl+C stops)", elapsed);
        };
        run_until_stopped([&] { status = VIRT_REC_RECORD(recorder, 0); }, show);
        // A recording that stopped itself on a write error says so here.
        if (status == STATUS_OK) status = VIRT_REC_RECORD(recorder, 0);
    }
    if (status == STATUS_OK) {
        MediaLocator target{SAVE_FILE, 0, const_cast<char *>(out.c_str()), static_cast<uint32_t>(out.size())};
        status = VIRT_REC_SAVE_AS(recorder, &target);
        if (status == STATUS_OK) tell("%s: %u bytes\n", out.c_str(), static_cast<unsigned>(target.size));
    }
    VIRT_WAV_REC_DELETE(recorder);
    if (status != STATUS_OK) {
        complain(kCommand, "%s", describe_status(status).c_str());
        return EXIT_FAILURE_RESULT;
    }
    return EXIT_OK;
}

}  // namespace

void add_record_command(CLI::App &app, int &status) {
    static std::string out;
    static double seconds = 10;
    static int quality = 1;
    static bool wav = false;
    const std::map<std::string, int> qualities{{"low", 1}, {"good", 2}, {"very-good", 3}, {"radio", 4}};
    CLI::App *command = app.add_subcommand("record", "Record a voice message from the default sound input.");
    command->add_option("OUT", out, "File to write: WAV when its name ends in .wav or with --wav, else LBR")
        ->required();
    command
        ->add_option("--seconds", seconds, "Time limit in seconds; 0 records until Ctrl+C (a WAV file ends at 2 GiB)")
        ->check(in_range("--seconds", 0.0, 3600.0));
    command->add_option("--quality", quality, "LBR quality: low 8.0, good 9.0, very-good 12.0, radio 16.0 kbit/s")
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
    command->add_flag("--wav", wav, "Record 16-bit PCM into a WAV file instead of LBR");
    command->footer("Example:\n  harborlark record message.lbr --seconds 30 --quality radio");
    command->callback([&status] { status = record(out, seconds, quality, wav); });
}

}  // namespace hl::cli
