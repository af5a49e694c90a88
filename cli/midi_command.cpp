// harborlark midi info | resave: what a Standard MIDI File holds, and loading
// and saving one through the MIDI library.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/midi_song.h"
#include "cli/user_files.h"
#include "midi/song.h"

namespace hl::cli {
namespace {

// Event kinds in the order they are listed (by name).
enum Kind { CHANNEL_PRESSURE, CONTROLLER, KEY_PRESSURE, META, NOTE_OFF, NOTE_ON, PITCH_BEND, PROGRAM, KINDS };
constexpr const char *kind_names[KINDS] = {"channel_pressure", "controller", "key_pressure", "meta",
                                           "note_off",         "note_on",    "pitch_bend",   "program"};

Kind event_kind(const CMIDIEVENT &event) {
    if (event.ISLONG()) return META;
    if (event.ISNOTEON()) return NOTE_ON;
    if (event.ISNOTEOFF()) return NOTE_OFF;
    switch (event.KIND()) {
    case 0xA0: return KEY_PRESSURE;
    case 0xB0: return CONTROLLER;
    case 0xC0: return PROGRAM;
    case 0xD0: return CHANNEL_PRESSURE;
    default: return PITCH_BEND;
    }
}

nlohmann::ordered_json describe(const CMIDIFILE &song) {
    using nlohmann::ordered_json;
    char bars[32], minutes[32];
    const uint32_t ticks = song.GETSONGLENGTH();
    const uint32_t ms = song.TICKS2TIME(ticks);
    song.GETTIMESTRING(ticks, bars, sizeof bars);
    CMIDIFILE in_minutes;  // the song's own time format is bars; borrow the minutes text
    in_minutes.TIMEFORMAT = 0;
    in_minutes.GETTIMESTRING(ms, minutes, sizeof minutes);

    ordered_json out;
    out["format"] = song.FORMAT;
    out["division"] = song.DIVISION;
    out["time_signature"] = std::to_string(song.BEATSPERBAR) + "/" + std::to_string(song.DENOMINATOR);
    out["tracks"] = ordered_json::array();
    for (uint16_t i = 0; const CMIDITRACK *track = song.GETTRACK(i); ++i) {
        std::array<uint32_t, KINDS> tally{};
        for (const CMIDIEVENT *e = track->GETFIRSTEVENT(); e; e = e->GETNEXT()) tally[event_kind(*e)]++;
        ordered_json counts = ordered_json::object();
        for (int kind = 0; kind < KINDS; ++kind)
            if (tally[kind]) counts[kind_names[kind]] = tally[kind];
        const CMIDIEVENT *last = track->GETLASTEVENT();
        out["tracks"].push_back({{"name", utf8_text(track->NAME)},
                                 {"channel", track->CHANNEL},
                                 {"events", counts},
                                 {"last_tick", last ? last->TICKS : 0}});
    }
    out["tempo_map"] = ordered_json::array();
    for (const auto &entry : song.TEMPOMAP.entries())
        out["tempo_map"].push_back({{"tick", entry.TICKS},
                                    {"time_ms", entry.TIME},
                                    {"us_per_quarter", entry.TEMPO},
                                    {"bpm", entry.TEMPO ? 60000000.0 / entry.TEMPO : 0.0}});
    out["length"] = {{"ticks", ticks}, {"ms", ms}, {"minutes", minutes}, {"bars", bars}};
    out["system_exclusive_not_kept"] = song.LOADREPORT.SYSEXDROPPED;
    return out;
}

void print_text(const nlohmann::ordered_json &info) {
    std::printf("format:   %d\ndivision: %u ticks per quarter note\ntime:     %s\n", info["format"].get<int>(),
                info["division"].get<unsigned>(), info["time_signature"].get<std::string>().c_str());
    const auto &length = info["length"];
    std::printf("length:   %u ticks, %u ms, %s (min.sec.hundredths), %s (bars)\n", length["ticks"].get<unsigned>(),
                length["ms"].get<unsigned>(), length["minutes"].get<std::string>().c_str(),
                length["bars"].get<std::string>().c_str());
    std::printf("tempo map:\n");
    if (info["tempo_map"].empty())
        std::printf("  none: %u us/quarter (%u bpm), the song model's default\n", hl::midi::DEFAULT_TEMPO,
                    60000000u / hl::midi::DEFAULT_TEMPO);
    for (const auto &entry : info["tempo_map"])
        std::printf("  tick %10u  %10u ms  %8u us/quarter  %.2f bpm\n", entry["tick"].get<unsigned>(),
                    entry["time_ms"].get<unsigned>(), entry["us_per_quarter"].get<unsigned>(),
                    entry["bpm"].get<double>());
    int index = 0;
    for (const auto &track : info["tracks"]) {
        const int channel = track["channel"].get<int>();
        const std::string channel_text = channel == -1 ? "none" : channel == -2 ? "mixed" : std::to_string(channel);
        std::printf("track %d: \"%s\", channel %s, last tick %u\n", index++,
                    terminal_text(track["name"].get<std::string>()).c_str(), channel_text.c_str(),
                    track["last_tick"].get<unsigned>());
        for (const auto &[kind, count] : track["events"].items())
            std::printf("  %-17s %u\n", kind.c_str(), count.get<unsigned>());
    }
    if (const unsigned dropped = info["system_exclusive_not_kept"].get<unsigned>())
        std::printf("not kept: %u system-exclusive message%s (the song model keeps none)\n", dropped,
                    dropped == 1 ? "" : "s");
}

// Nothing when the song is loaded (and, with `timed`, its times mean something); else the
// exit status, after a complaint.
std::optional<int> load(CMIDIFILE &song, const std::string &path, const char *command, bool timed) {
    if (auto refused = refuse_input(command, path)) return refused;
    if (!song.LOADFILE(path.c_str(), 0, 0)) {
        complain(command, "%s: %s", path.c_str(), unreadable_reason(song).c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (auto unsupported = unsupported_timing(song.DIVISION); unsupported && timed) {
        complain(command, "%s: %s", path.c_str(), unsupported->c_str());
        return EXIT_FAILURE_RESULT;
    }
    return std::nullopt;
}

// "/dev/stdout" and its like name standard output itself, which may be a pipe that no
// replacement can be made beside: they are written as "-" is.
std::string output_name(const std::string &path) {
    struct stat named {
    }, out{};
    if (::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
        named.st_ino == out.st_ino)
        return "-";
    return path;
}

}  // namespace

void add_midi_command(CLI::App &app, int &status) {
    auto *midi = app.add_subcommand("midi", "Standard MIDI Files");
    midi->require_subcommand(1);
    midi->footer("Examples:\n  harborlark midi info song.mid\n  harborlark midi play song.mid");

    auto *info = midi->add_subcommand("info", "Describe a Standard MIDI File: tracks, events, tempo map, length");
    auto info_path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    info->add_option("FILE", *info_path, "MIDI file")->required();
    info->add_flag("--json", *json, "Print one JSON object");
    info->footer("Example:\n  harborlark midi info song.mid --json");
    info->callback([info_path, json, &status] {
        CMIDIFILE song;
        if (auto failed = load(song, *info_path, "midi info", true)) {
            status = *failed;
            return;
        }
        const auto description = describe(song);
        if (*json)
            std::printf("%s\n", description.dump().c_str());
        else
            print_text(description);
        status = EXIT_OK;
    });

    auto *resave = midi->add_subcommand("resave", "Load a MIDI file and save it again");
    auto in = std::make_shared<std::string>(), out = std::make_shared<std::string>();
    resave->add_option("IN", *in, "MIDI file to read")->required();
    resave->add_option("OUT", *out, "MIDI file to write (-: standard output)")->required();
    resave->footer("Example:\n  harborlark midi resave old.mid new.mid");
    resave->callback([in, out, &status] {
        constexpr const char *command = "midi resave";
        CMIDIFILE song;
        if (auto failed = load(song, *in, command, false)) {
            status = *failed;
            return;
        }
        if (const uint32_t dropped = song.LOADREPORT.SYSEXDROPPED)
            complain(command, "%s: warning: %u system-exclusive message%s not kept (the song model keeps none)",
                     in->c_str(), dropped, dropped == 1 ? " is" : "s are");
        // Saving over the input is fine: the song is read whole first, and saved beside it.
        auto output = open_output(command, output_name(*out), {}, status);
        if (!output) return;
        if (!song.SAVEFILE(output->file)) {
            complain(command, "%s: cannot write: %s", out->c_str(), std::strerror(errno));
            status = EXIT_FAILURE_RESULT;
            return;
        }
        status = commit_output(command, *output) ? EXIT_OK : EXIT_FAILURE_RESULT;
    });
}

}  // namespace hl::cli
