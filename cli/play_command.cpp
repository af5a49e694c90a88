// harborlark play: plays a WAV, LBR or MPEG audio file on the default output.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/sound_session.h"
#include "cli/user_files.h"
#include "cli/wav_facts.h"
#include "engine/decoded_stream.h"
#include "engine/hlsound.h"
#include "platform/clock.h"

namespace hl::cli {

using engine::decode_sound_stream;
using engine::DecodedStream;
using engine::PcmSink;

namespace {

// Plays one named file and turns the outcome into the command's exit status. CLI11 fills the
// static option variables, then the callback runs play, which turns away unusable input, loads the
// file into an engine player, sets the start position and stop message, and waits in the message
// loop. The engine's stop message ends that wait, also after Ctrl+C, which merely asks the engine
// to stop. Once created, the player is deleted on every way out.
constexpr const char *kCommand = "play";

// A WAV file the players do not take is named for what it is, not by the device's complaint.
bool explain_unplayable_wav(const std::string &file) {
    if (!looks_like_wav(file)) return false;
    const std::optional<WavFacts> facts = wav_facts(file);
    // Plain PCM, and files libsndfile cannot describe, go on to the player. A 16-bit file in the
    // extensible layout is turned away here, as plain_pcm is false for it.
    if (!facts || facts->plain_pcm) return false;
    complain(kCommand, "%s is a WAV file of %s; play takes 8- and 16-bit PCM WAV files, LBR and MPEG Layer II",
             file.c_str(), describe(*facts).c_str());
    return true;
}

// The true length of an MPEG file in ms, as info gives it; 0 for other kinds. The engine's play
// time counts 26 ms a frame, whatever the stream's rate.
int32_t mpeg_length_ms(const std::string &file) {
    if (looks_like_wav(file)) return 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::string error;
    const std::optional<DecodedStream> s = decode_sound_stream(engine::StreamInput(fd), file, PcmSink{}, error);
    ::close(fd);
    if (!s || std::strcmp(s->kind, "MPEG") != 0) return 0;
    return static_cast<int32_t>(std::min<double>(std::lround(s->seconds * 1000), INT32_MAX));
}

int play(const std::string &file, int32_t start_ms) {
    if (auto refused = refuse_input(kCommand, file)) return *refused;
    if (explain_unplayable_wav(file)) return EXIT_FAILURE_RESULT;
    InterruptToMessage interrupts;
    MediaLocator source{SOURCE_FILE, 0, const_cast<char *>(file.c_str()), static_cast<uint32_t>(file.size())};
    uint16_t player = CREATE_PLAYER(0, 0, &source);
    if (player == 0) {
        complain(kCommand, "%s is not a WAV, LBR or MPEG audio file it can open", file.c_str());
        return EXIT_FAILURE_RESULT;
    }
    uint16_t status = VIRT_PLAY_LOAD(player, &source);
    RecorderParameter parameter{};
    parameter.type = PARAM_PLAY_TIME;
    VIRT_REC_GET_PARAM(player, &parameter);
    const int32_t engine_time = parameter.value;
    // What is shown and asked for is the true length; the engine is given its own measure of it.
    const int32_t true_length = mpeg_length_ms(file);
    const int32_t play_time = true_length > 0 ? true_length : engine_time;
    if (status == STATUS_OK) {
        parameter.type = PARAM_START_POSITION;
        parameter.value =
            true_length > 0 ? static_cast<int32_t>(int64_t{start_ms} * engine_time / true_length) : start_ms;
        if (start_ms > play_time || VIRT_REC_SET_PARAM(player, &parameter) != STATUS_OK) {
            complain(kCommand, "--start must lie within the play time of %d ms", play_time);
            VIRT_WAV_REC_DELETE(player);
            return EXIT_USAGE;
        }
        parameter.type = PARAM_NOTIFY_MESSAGE;
        parameter.value = kSoundStopped;
        VIRT_REC_SET_PARAM(player, &parameter);
        status = VIRT_REC_PLAY(player, 1);
    }
    if (status == STATUS_OK) {
        DWORD started = timeGetTime();
        auto show = [&] {
            if (!progress_shown()) return;
            double at = std::min<double>(start_ms + (timeGetTime() - started), play_time) / 1000.0;
            std::fprintf(stderr, "\r%s %6.1f / %.1f s (Ctrl+C stops)\033[K", terminal_text(file).c_str(), at,
                         play_time / 1000.0);
        };
        run_until_stopped([&] { VIRT_REC_PLAY(player, 0); }, show);
    }
    const RecorderStopReason reason = engine_stop_reason(player);
    const bool lost = status == STATUS_OK && reason.reason == STOP_REASON_DEVICE_LOST;
    VIRT_WAV_REC_DELETE(player);
    if (lost) {
        complain(kCommand, "%s: the sound device went away after %.1f s", file.c_str(), reason.recorded_ms / 1000.0);
        return EXIT_FAILURE_RESULT;
    }
    if (status != STATUS_OK) {
        complain(kCommand, "%s", describe_status(status).c_str());
        return EXIT_FAILURE_RESULT;
    }
    return interrupts.taken() ? exit_status_after_signal(interrupts.taken()) : EXIT_OK;
}

}  // namespace

void add_play_command(CLI::App &app, int &status) {
    static std::string file;
    static int32_t start_ms = 0;
    CLI::App *command = app.add_subcommand("play", "Play a WAV, LBR or MPEG audio (Layer II) file.");
    command->add_option("FILE", file, "File to play")->required();
    command->add_option("--start", start_ms, "Start position in milliseconds")
        ->check(in_range("--start", 0, INT32_MAX));
    command->footer("Example:\n  harborlark play message.lbr --start 1500");
    command->callback([&status] { status = play(file, start_ms); });
}

}  // namespace hl::cli
