// Track properties carried by tick-0 events (text, name, program, volume, bank
// and the bank-info text of meta type 13), solo, mute and the output device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "midi/playback_link.h"
#include "midi/song.h"
#include "platform/devices/midi_out.h"

using hl::midi::playback_engine;

namespace {

// Keeps a track's settings in step with the events that carry them. A setter edits the linked
// event in place, or adds one at tick 0 when there is none; program and volume also go straight to
// the output if the track has one. Device and bank share one text, which write_bank_info composes
// and read_bank_info takes apart to find the device by name. Solo and mute change flags only, not
// events.
constexpr int BANK_INFO_SIZE = 170;                // the text and its terminating zero
constexpr std::size_t BANK_INFO_READ_LIMIT = 120;  // longer texts are linked, not read

// The product name the platform reports for an output device, or "".
std::string device_name(int16_t device) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(static_cast<uint16_t>(device), &caps, sizeof caps) != 0) return {};
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

}  // namespace

uint8_t CMIDITRACK::property_channel() const {
    // A track without one channel (-1, -2) puts its property events on channel 0.
    return CHANNEL >= 0 && CHANNEL <= 15 ? static_cast<uint8_t>(CHANNEL) : 0;
}

void CMIDITRACK::set_long_property(std::string &field, CMIDIEVENT *&link, uint8_t type, const char *text) {
    const hl::midi::EditLock edit;
    field = text ? text : "";
    const std::string value = field;  // ADDLONGEVENT rewrites the field from the data
    const auto *bytes = reinterpret_cast<const uint8_t *>(value.data());
    // add_long is told not to read properties, as the field is already set. If it fails, the link
    // stays null and the next call tries again.
    if (link)
        link->CHANGELONGDATA(bytes, static_cast<uint32_t>(value.size()));
    else
        link = add_long(0, type, bytes, static_cast<uint32_t>(value.size()), false);
}

void CMIDITRACK::SETTEXT(const char *text) { set_long_property(TEXT, TEXTEVENT, 1, text); }

void CMIDITRACK::SETTRACKNAME(const char *name) { set_long_property(NAME, NAMEEVENT, 3, name); }

uint16_t CMIDITRACK::GETDEVPROGRAM() const { return PROGRAMEVENT ? PROGRAMEVENT->MESSAGE[1] : 0; }

void CMIDITRACK::SETDEVPROGRAM(uint16_t program) {
    const hl::midi::EditLock edit;
    const uint8_t channel = property_channel();
    // ADDSHORTEVENT links a program change at tick 0 to PROGRAMEVENT itself, so nothing is
    // assigned here.
    if (PROGRAMEVENT)
        PROGRAMEVENT->SETDATA1(static_cast<uint8_t>(program));
    else
        ADDSHORTEVENT(0, 0xC0, channel, program, 0, 1);
    if (OUTPUT) {
        // Status in the low byte, program above it: program 5 on channel 2 is 0x05C2.
        playback_engine().send(OUTPUT, (0xC0u | channel) | ((program & 0xFFu) << 8));
        playback_engine().invalidate_snapshot();
    }
}

uint16_t CMIDITRACK::GETVOLUME() const {
    const hl::midi::EditLock edit;
    if (OUTPUT) return CURRENTVOLUME;
    return VOLUMEEVENT ? VOLUMEEVENT->MESSAGE[2] : VOLUME;
}

void CMIDITRACK::SETVOLUME(uint16_t volume, int16_t at_song_position) {
    const hl::midi::EditLock edit;
    const uint8_t channel = property_channel();
    VOLUME = CURRENTVOLUME = volume;
    // With at_song_position set, an existing tick-0 volume stays as it is and the change goes in
    // at the play position; a missing one is still created. ADDSHORTEVENT does not link volume
    // events, hence the assignment.
    if (VOLUMEEVENT && !at_song_position)
        VOLUMEEVENT->SETDATA2(static_cast<uint8_t>(volume));
    else if (!VOLUMEEVENT)
        VOLUMEEVENT = ADDSHORTEVENT(0, 0xB0, channel, 7, volume, 2);
    if (at_song_position) {
        const uint32_t ticks = SONG->TIME2TICKS(playback_engine().song_pointer());
        ADDSHORTEVENT(ticks, 0xB0, channel, 7, volume, 2);
    }
    if (OUTPUT) {
        playback_engine().send(OUTPUT, (0xB0u | channel) | (7u << 8) | ((volume & 0xFFu) << 16));
        playback_engine().invalidate_snapshot();
    }
}

void CMIDITRACK::SETSOLO(int16_t flag) {
    const hl::midi::EditLock edit;
    // Soloing leaves the other tracks' MUTE alone, so that clearing it can restore them: with A
    // muted, solo on B silences A and C, and clearing it brings back C but not A.
    for (auto &each : SONG->TRACKS) {
        CMIDITRACK &track = *each;
        if (!flag) {
            track.SOLO = 0;
            if (!track.MUTE) track.AUDIBLE = 1;
        } else if (&track == this) {
            SOLO = 1;
            MUTE = 0;
            AUDIBLE = 1;
        } else {
            track.SOLO = 0;
            track.AUDIBLE = 0;
        }
    }
    if (playback_engine().playing()) playback_engine().all_notes_off();
}

void CMIDITRACK::SETMUTE(int16_t flag) {
    const hl::midi::EditLock edit;
    MUTE = flag ? 1 : 0;
    AUDIBLE = flag ? 0 : 1;
    if (flag && playback_engine().playing()) playback_engine().all_notes_off();
}

int16_t CMIDITRACK::GETDEVICE() const { return DEVICE; }

void CMIDITRACK::SETDEVICE(int16_t device, int16_t write_bank_info_text) {
    const hl::midi::EditLock edit;
    auto &engine = playback_engine();
    // Notes are ended while the track still has its old output; after move_track they could be
    // left sounding there.
    if (engine.playing()) engine.all_notes_off();
    engine.move_track(*this, device);
    DEVICE = device;
    // A repeat chases on the track's output as it is now.
    if (engine.plays(*SONG)) engine.invalidate_snapshot();
    if (write_bank_info_text) write_bank_info();
}

void CMIDIFILE::SETOUTDEVICE(int16_t device, int16_t all) {
    const hl::midi::EditLock edit;
    OUTDEVICE = device;
    // With all at 0, only tracks still at -1 change; a device chosen for a track is kept.
    for (auto &track : TRACKS)
        if (all || track->DEVICE == -1) track->SETDEVICE(device, 1);
}

int16_t CMIDITRACK::SELECTBANK(const char *name, uint16_t number) {
    const hl::midi::EditLock edit;
    BANKNAME = name ? name : "";
    if (BANKNAME.size() > BANKNAMEMAX) BANKNAME.resize(BANKNAMEMAX);
    CMIDIEVENT *bank_select = nullptr;
    for (CMIDIEVENT *event = GETFIRSTEVENT(); event && event->TICKS == 0; event = event->GETNEXT()) {
        if (event->ISCONTROLLER(0)) {
            bank_select = event;
            break;
        }
    }
    // BANKNUMBER is set here only for an existing event; ADDSHORTEVENT sets it when it adds a bank
    // select at tick 0.
    if (bank_select) {
        bank_select->SETDATA2(static_cast<uint8_t>(number));
        BANKNUMBER = number;
    } else {
        ADDSHORTEVENT(0, 0xB0, property_channel(), 0, number, 2);
    }
    write_bank_info();
    return 1;
}

// Returns 0 and leaves both outputs untouched when no bank name is set. A non-null name needs room
// for the whole bank name and its terminating zero.
int16_t CMIDITRACK::GETSELECTEDBANK(char *name, uint16_t *number) const {
    if (BANKNAME.empty()) return 0;
    if (name) std::memcpy(name, BANKNAME.c_str(), BANKNAME.size() + 1);
    if (number) *number = BANKNUMBER;
    return 1;
}

void CMIDITRACK::write_bank_info() {
    char text[BANK_INFO_SIZE];
    const int written = std::snprintf(text, sizeof text, "%s,%s,%u", device_name(DEVICE).c_str(), BANKNAME.c_str(),
                                      static_cast<unsigned>(BANKNUMBER));
    // snprintf returns the length the full text would need, so a text of 200 bytes is capped to
    // the 169 that are in the buffer.
    const auto length = static_cast<uint32_t>(std::min(written, BANK_INFO_SIZE - 1));
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    // The text comes from this track's own fields: it is not read back.
    if (BANKINFOEVENT)
        BANKINFOEVENT->CHANGELONGDATA(bytes, length);
    else
        BANKINFOEVENT = add_long(0, 13, bytes, length, false);
}

void CMIDITRACK::read_bank_info(const CMIDIEVENT &event) {
    // Linked even when the text is too long to read, so that write_bank_info changes this event
    // instead of adding a second.
    BANKINFOEVENT = const_cast<CMIDIEVENT *>(&event);
    const std::vector<uint8_t> &data = event.LONGDATA->DATA;
    if (data.empty() || data.size() >= BANK_INFO_READ_LIMIT) return;
    const std::string text(reinterpret_cast<const char *>(data.data()),
                           strnlen(reinterpret_cast<const char *>(data.data()), data.size()));
    const std::size_t first = text.find(',');
    if (first != std::string::npos) {
        // In "Synth,Strings,3" the commas are at 5 and 13, giving 7 characters from 6, "Strings",
        // and number 3. With one comma the rest is the bank name and the number stays.
        const std::size_t second = text.find(',', first + 1);
        BANKNAME = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos) BANKNUMBER = static_cast<uint16_t>(std::atol(text.c_str() + second + 1));
    }
    const std::string device = text.substr(0, first);
    const uint16_t devices = midiOutGetNumDevs();
    for (uint16_t d = 0; d < devices; ++d) {
        if (device_name(static_cast<int16_t>(d)) == device) {
            // The 0 keeps SETDEVICE from rewriting the text being read. The first device of that
            // name wins; without a match the track's device stays.
            SETDEVICE(static_cast<int16_t>(d), 0);
            return;
        }
    }
}
