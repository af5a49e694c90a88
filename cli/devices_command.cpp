// harborlark devices [--json]: the wave input, wave output and MIDI output
// devices with their numbers and names.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/messages.h"
#include "platform/devices/midi_out.h"
#include "platform/devices/wave.h"

namespace hl::cli {
namespace {

using nlohmann::ordered_json;

// The name field can fill all 32 bytes with no terminating zero, so strnlen stops at its size. The
// JSON library's dump() throws on text that is not valid UTF-8, so the raw bytes must not be
// stored without passing through utf8_text.
std::string name_of(const char (&field)[32]) {
    return utf8_text(std::string_view(field, strnlen(field, sizeof field)));
}

// One device: its number and, when its capabilities can be read, its name and
// what the record says of it (wave devices: channels and the format mask).
template <class Caps, class GetCaps>
ordered_json device(uint16_t number, GetCaps get_caps) {
    Caps caps{};
    // The name starts as null and stays null when the query fails. Such a device is still listed,
    // without the channels and formats keys, and print_text shows it as (unavailable).
    ordered_json out{{"device", number}, {"name", nullptr}};
    if (get_caps(number, &caps, sizeof caps) != MMSYSERR_NOERROR) return out;
    out["name"] = name_of(caps.szPname);
    if constexpr (!std::is_same_v<Caps, MIDIOUTCAPS>) {
        out["channels"] = caps.wChannels;
        out["formats"] = uint32_t{caps.dwFormats};
    }
    return out;
}

template <class Caps, class GetCaps>
ordered_json devices(uint16_t count, GetCaps get_caps) {
    // Numbers run from 0 to count - 1, so an entry's place in the array equals its device number.
    // With no devices the result is [] and not null.
    ordered_json list = ordered_json::array();
    for (uint16_t i = 0; i < count; ++i) list.push_back(device<Caps>(i, get_caps));
    return list;
}

ordered_json describe() {
    return ordered_json{{"wave_inputs", devices<WAVEINCAPS>(waveInGetNumDevs(), waveInGetDevCaps)},
                        {"wave_outputs", devices<WAVEOUTCAPS>(waveOutGetNumDevs(), waveOutGetDevCaps)},
                        {"midi_outputs", devices<MIDIOUTCAPS>(midiOutGetNumDevs(), midiOutGetDevCaps)}};
}

void print_text(const ordered_json &all) {
    for (const auto &[key, title] :
         {std::pair{"wave_inputs", "wave input devices"}, std::pair{"wave_outputs", "wave output devices"},
          std::pair{"midi_outputs", "MIDI output devices"}}) {
        const ordered_json &list = all[key];
        std::printf("%s: %zu\n", title, list.size());
        for (const auto &d : list)
            std::printf("  %u: %s\n", d["device"].get<unsigned>(),
                        d["name"].is_null() ? "(unavailable)" : terminal_text(d["name"].get<std::string>()).c_str());
    }
}

}  // namespace

void add_devices_command(CLI::App &app, int &status) {
    auto *command = app.add_subcommand("devices", "List the wave input, wave output and MIDI output devices");
    // The callback runs after this function has returned, so it shares ownership of the flag;
    // status is captured by reference and must outlive the parsing.
    auto json = std::make_shared<bool>(false);
    command->add_flag("--json", *json, "Print one JSON object");
    command->footer("Examples:\n  harborlark devices\n  harborlark devices --json");
    command->callback([json, &status] {
        const ordered_json all = describe();
        if (*json)
            std::printf("%s\n", all.dump().c_str());
        else
            print_text(all);
        status = EXIT_OK;
    });
}

}  // namespace hl::cli
