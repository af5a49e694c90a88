// Helpers of the MIDI library's tests: Standard MIDI File bytes, loading from
// memory, a readable listing of a track, and an engine that records what the
// editing operations ask of it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "midi/playback_link.h"
#include "midi/song.h"

namespace hl::midi::test {

using Bytes = std::vector<uint8_t>;

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Writes the low `width` bytes of the value, highest first: be(96, 2) gives 00 60.
inline Bytes be(uint32_t value, int width) {
    Bytes out;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
    return out;
}

// The length field and the bytes that follow always agree: the default 6 gives 14 bytes, a larger
// length pads with zeros, and a smaller one cuts the last fields off.
inline Bytes header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6) {
    Bytes out = join({{'M', 'T', 'h', 'd'}, be(length, 4), be(format, 2), be(tracks, 2), be(division, 2)});
    out.resize(8 + length, 0);
    return out;
}

// A track chunk around `body`, which should end with its own end-of-track event.
inline Bytes track(const Bytes &body) {
    // The length counts the body alone, without the 8 bytes of tag and length.
    return join({{'M', 'T', 'r', 'k'}, be(static_cast<uint32_t>(body.size()), 4), body});
}

inline const Bytes END_OF_TRACK = {0x00, 0xFF, 0x2F, 0x00};

inline bool load(CMIDIFILE &song, const Bytes &bytes) {
    return song.LOADFILE(bytes.data(), static_cast<uint32_t>(bytes.size()), 1) == 1;
}

// "tick:hex bytes" for every event of the track, long events as "tick:FF type data".
inline std::vector<std::string> listing(const CMIDITRACK &track) {
    // A note-on for key 60 at velocity 100 and tick 0 on channel 0 is listed as 0:903C64, and the
    // type 1 text "ab" at tick 10 as 10:FF016162. The data length is not written out.
    std::vector<std::string> out;
    static const char *hex = "0123456789ABCDEF";
    for (const CMIDIEVENT *e = track.GETFIRSTEVENT(); e; e = e->GETNEXT()) {
        std::string line = std::to_string(e->TICKS) + ":";
        auto put = [&](uint8_t b) {
            line += hex[b >> 4];
            line += hex[b & 15];
        };
        if (e->ISLONG()) {
            put(0xFF);
            put(e->LONGDATA->TYPE);
            for (uint8_t b : e->LONGDATA->DATA) put(b);
        } else {
            for (int i = 0; i < e->LENGTH; ++i) put(e->MESSAGE[i]);
        }
        out.push_back(line);
    }
    return out;
}

inline std::vector<std::vector<std::string>> listing(const CMIDIFILE &song) {
    std::vector<std::vector<std::string>> out;
    for (uint16_t i = 0; const CMIDITRACK *t = song.GETTRACK(i); ++i) out.push_back(listing(*t));
    return out;
}

// Takes the place of the installed playback engine for its lifetime and puts it back afterwards.
// Tests set the state that the edits ask for and read the counts. Nested ones must be destroyed in
// reverse order.
class RecordingEngine : public PlaybackEngine {
public:
    // The old engine is fetched before this one is installed; the other way round, previous would
    // point to itself.
    RecordingEngine() : previous(&playback_engine()) { install_playback_engine(this); }
    ~RecordingEngine() override { install_playback_engine(previous); }
    bool playing() const override { return is_playing; }
    bool plays(const CMIDIFILE &) const override { return is_playing; }
    uint32_t song_pointer() const override { return pointer; }
    void invalidate_snapshot() override { ++invalidations; }
    void all_notes_off() override { ++notes_off; }
    // Only the address is kept, for comparison: the event may be destroyed later.
    void release_event(const CMIDIEVENT &event) override { released.push_back(&event); }
    void move_track(CMIDITRACK &track, int16_t) override {
        // Output 0 leaves the track's output as it is.
        if (output) track.OUTPUT = output;
    }
    void send(uint16_t to, uint32_t message) override { sent.push_back({to, message}); }
    void tempo_changed(const CMIDIFILE &) override { ++tempo_changes; }
    void end_play_of(const CMIDIFILE &) override {}

    PlaybackEngine *previous;
    bool is_playing = false;
    uint32_t pointer = 0;
    uint16_t output = 0;
    int invalidations = 0, notes_off = 0, tempo_changes = 0;
    std::vector<const CMIDIEVENT *> released;
    std::vector<std::pair<uint16_t, uint32_t>> sent;
};

}  // namespace hl::midi::test
