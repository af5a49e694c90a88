// The subcommands of the command-line tool. Each add_* function registers one
// subcommand on the application; the subcommand's callback sets the exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace hl::cli {

// Exit statuses shared by every subcommand.
enum ExitStatus : int {
    EXIT_OK = 0,
    EXIT_FAILURE_RESULT = 1,  // the operation ran and failed
    EXIT_USAGE = 2,           // bad arguments
};

// A run that a signal stopped ends as shells expect of one the signal ended: 128 + its number
// (130 for Ctrl+C), so that a loop over files can be stopped.
inline int exit_status_after_signal(int signal) { return 128 + signal; }

// Option checks that say in a plain sentence what is wanted.
template <typename T>
CLI::Validator one_of(const std::string &option, const std::vector<T> &values) {
    std::ostringstream list;
    for (size_t i = 0; i < values.size(); ++i)
        list << (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") << values[i];
    const std::string sentence = option + " must be " + (values.size() > 1 ? "one of " : "") + list.str();
    return CLI::Validator(
        [values, sentence](std::string &given) {
            for (const T &v : values) {
                std::ostringstream text;
                text << v;
                if (text.str() == given) return std::string();
            }
            return sentence;
        },
        "");
}
template <typename T>
CLI::Validator in_range(const std::string &option, T low, T high) {
    std::ostringstream sentence;
    sentence << option << " must be a number from " << low << " to " << high;
    return CLI::Validator(
        [low, high, text = sentence.str()](std::string &given) {
            T value{};
            return CLI::detail::lexical_cast(given, value) && value >= low && value <= high ? std::string() : text;
        },
        "");
}

// Registers every subcommand; `status` receives the exit status of the one that runs.
void add_commands(CLI::App &app, int &status);

// harborlark encode IN OUT [--kbps N] [--sf-spread N]
void add_encode_command(CLI::App &app, int &status);

// harborlark sound FILE: a WAV or LBR file in the sound window, driven by keys.
void add_sound_command(CLI::App &app, int &status);

// harborlark decode IN OUT.wav: an LBR recording or an MP2 file to WAV.
void add_decode_command(CLI::App &app, int &status);

// harborlark mp2wav IN.mp2 OUT.wav [--reduction N] [--mode N]: through the MPEG decoder's own conversion.
void add_mp2wav_command(CLI::App &app, int &status);

// harborlark decode-settings: the decoder libraries' settings dialog in the terminal.
void add_decode_settings_command(CLI::App &app, int &status);

// harborlark info FILE [--json]: kind, layout, frames, play time, rates, channels.
void add_info_command(CLI::App &app, int &status);

void add_record_command(CLI::App &app, int &status);
void add_play_command(CLI::App &app, int &status);

// harborlark midi info FILE [--json] | resave IN OUT. Other midi subcommands
// attach to the "midi" subcommand it creates (app.get_subcommand("midi")).
void add_midi_command(CLI::App &app, int &status);

// harborlark midi play FILE [--device N] [--start TICKS] [--repeat]; after add_midi_command.
void add_midi_play_command(CLI::App &app, int &status);

// harborlark devices [--json]: wave input, wave output and MIDI output devices.
void add_devices_command(CLI::App &app, int &status);

// harborlark media FILE: a MIDI, WAV or LBR file through media render.
void add_media_command(CLI::App &app, int &status);

// harborlark recover --list | OUT | --all DIR: recordings left by programs no longer running.
void add_recover_command(CLI::App &app, int &status);

}  // namespace hl::cli
