// harborlark midi info | resave: what a Standard MIDI File holds, and loading
// and saving one through the MIDI library.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "midi/song.h"

namespace hl::cli {
namespace {

// Describes a Standard MIDI File or loads and saves it again; both subcommands begin with load,
// which yields an exit status when the song cannot be used. For info, describe walks the tracks
// and the tempo map into one ordered JSON object, counting events under the names event_kind gives
// them. That object is either dumped or handed to print_text, which looks its values up by the
// same keys, so a key renamed in one place must be renamed in the other.
std::string event_kind(const CMIDIEVENT &event) {
    if (event.ISLONG()) return "meta";
    if (event.ISNOTEON()) return "note_on";
    if (event.ISNOTEOFF()) return "note_off";
    switch (event.KIND()) {
    case 0xA0: return "key_pressure";
    case 0xB0: return "controller";
    case 0xC0: return "program";
    case 0xD0: return "channel_pressure";
    default: return "pitch_bend";
    }
}

// The length is taken once in ticks and everything else is derived from it, so the tick,
// millisecond, minute and bar forms all speak of the same moment.
nlohmann::ordered_json describe(const CMIDIFILE &song) {
    using nlohmann::ordered_json;
    char bars[32], minutes[32];
    const uint32_t ticks = song.GETSONGLENGTH();
    const uint32_t ms = song.TICKS2TIME(ticks);
    song.GETTIMESTRING(ticks, bars, sizeof bars);
    CMIDIFILE in_minutes;  // the song's own time format is bars; borrow the minutes text
    in_minutes.TIMEFORMAT = 0;
    // This call gets milliseconds where the one for bars got ticks: the real song has done the
    // conversion, as the scratch one has loaded nothing.
    in_minutes.GETTIMESTRING(ms, minutes, sizeof minutes);

    ordered_json out;
    out["format"] = song.FORMAT;
    out["division"] = song.DIVISION;
    out["time_signature"] = std::to_string(song.BEATSPERBAR) + "/" + std::to_string(song.DENOMINATOR);
    out["tracks"] = ordered_json::array();
    // Tracks are asked for from 0 upwards, and the first null ends the walk.
    for (uint16_t i = 0; const CMIDITRACK *track = song.GETTRACK(i); ++i) {
        std::map<std::string, uint32_t> counts;
        // A kind enters the map at zero when first met, so only kinds that occur are listed,
        // sorted by name.
        for (const CMIDIEVENT *e = track->GETFIRSTEVENT(); e; e = e->GETNEXT()) counts[event_kind(*e)]++;
        // A track without events has no last one and is reported with tick 0.
        const CMIDIEVENT *last = track->GETLASTEVENT();
        // dump throws on a string that is not valid UTF-8, so the name is converted before it
        // enters the object.
        out["tracks"].push_back({{"name", utf8_text(track->NAME)},
                                 {"channel", track->CHANNEL},
                                 {"events", counts},
                                 {"last_tick", last ? last->TICKS : 0}});
    }
    out["tempo_map"] = ordered_json::array();
    // A minute has 60,000,000 microseconds, so a tempo of 500000 gives 120 bpm. A tempo of 0 is
    // reported as 0.0 bpm instead of being divided by.
    for (const auto &entry : song.TEMPOMAP.entries())
        out["tempo_map"].push_back({{"tick", entry.TICKS},
                                    {"time_ms", entry.TIME},
                                    {"us_per_quarter", entry.TEMPO},
                                    {"bpm", entry.TEMPO ? 60000000.0 / entry.TEMPO : 0.0}});
    out["length"] = {{"ticks", ticks}, {"ms", ms}, {"minutes", minutes}, {"bars", bars}};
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
    for (const auto &entry : info["tempo_map"])
        std::printf("  tick %10u  %10u ms  %8u us/quarter  %.2f bpm\n", entry["tick"].get<unsigned>(),
                    entry["time_ms"].get<unsigned>(), entry["us_per_quarter"].get<unsigned>(),
                    entry["bpm"].get<double>());
    // The object carries no track numbers; they are the positions in the array, counted from 0.
    int index = 0;
    for (const auto &track : info["tracks"]) {
        const int channel = track["channel"].get<int>();
        // Two negative values are special, -1 and -2; any other channel is printed as stored,
        // without adding 1.
        const std::string channel_text = channel == -1 ? "none" : channel == -2 ? "mixed" : std::to_string(channel);
        std::printf("track %d: \"%s\", channel %s, last tick %u\n", index++, track["name"].get<std::string>().c_str(),
                    channel_text.c_str(), track["last_tick"].get<unsigned>());
        for (const auto &[kind, count] : track["events"].items())
            std::printf("  %-17s %u\n", kind.c_str(), count.get<unsigned>());
    }
}

// Nothing when the song is loaded; else the exit status, after a complaint.
std::optional<int> load(CMIDIFILE &song, const std::string &path, const char *command) {
    // A refusal is handed on as it is, without a second complaint from here.
    if (auto refused = refuse_input(command, path)) return refused;
    if (song.LOADFILE(path.c_str(), 0, 0)) return std::nullopt;
    // A failed load can leave the tracks read so far in the song. Finding a first one there is
    // what adds the remark about damage.
    complain(command, "%s is not a readable Standard MIDI File%s", path.c_str(),
             song.GETTRACK(0) ? " (read up to a damaged track)" : "");
    return EXIT_FAILURE_RESULT;
}

}  // namespace

void add_midi_command(CLI::App &app, int &status) {
    auto *midi = app.add_subcommand("midi", "Standard MIDI Files");
    midi->require_subcommand(1);
    midi->footer("Examples:\n  harborlark midi info song.mid\n  harborlark midi play song.mid");

    auto *info = midi->add_subcommand("info", "Describe a Standard MIDI File: tracks, events, tempo map, length");
    // The callbacks run during parsing, after this function has returned, so they share ownership
    // of the values that the options fill.
    auto info_path = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    info->add_option("FILE", *info_path, "MIDI file")->required();
    info->add_flag("--json", *json, "Print one JSON object");
    info->footer("Example:\n  harborlark midi info song.mid --json");
    info->callback([info_path, json, &status] {
        CMIDIFILE song;
        if (auto failed = load(song, *info_path, "midi info")) {
            status = *failed;
            return;
        }
        const auto description = describe(song);
        // dump without an indent keeps the whole object on one line.
        if (*json)
            std::printf("%s\n", description.dump().c_str());
        else
            print_text(description);
        status = EXIT_OK;
    });

    auto *resave = midi->add_subcommand("resave", "Load a MIDI file and save it again");
    auto in = std::make_shared<std::string>(), out = std::make_shared<std::string>();
    resave->add_option("IN", *in, "MIDI file to read")->required();
    resave->add_option("OUT", *out, "MIDI file to write")->required();
    resave->footer("Example:\n  harborlark midi resave old.mid new.mid");
    resave->callback([in, out, &status] {
        CMIDIFILE song;
        if (auto failed = load(song, *in, "midi resave")) {
            status = *failed;
            return;
        }
        // Saving over the input is fine: the song is read whole first, and saved beside it.
        if (!open_output("midi resave", *out, {}, status)) return;
        // The result of open_output was only tested and is already gone here; SAVEFILE works from
        // the name alone.
        if (!song.SAVEFILE(out->c_str())) {
            complain("midi resave", "cannot write %s", out->c_str());
            status = EXIT_FAILURE_RESULT;
            return;
        }
        status = EXIT_OK;
    });
}

}  // namespace hl::cli
