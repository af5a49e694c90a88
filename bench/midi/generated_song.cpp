/*
 * Builds a Standard MIDI File in memory from pseudo-random events. Each track body is filled to
 * roughly its share of the requested size, then wrapped in a chunk whose length is written once
 * the body is complete. One generator with a fixed seed runs through all tracks in order, so
 * adding or removing a single draw changes everything after it.
 */
#include "bench/midi/generated_song.h"

#include <random>

namespace hl::bench {
namespace {

// Big-endian, as MIDI files require: 480 in two bytes is 01 E0.
void number(std::vector<uint8_t> &out, uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Writes at most two bytes, so value must be below 16384; the deltas here stay under 200. For
// example, 150 becomes 81 16.
void variable(std::vector<uint8_t> &out, uint32_t value) {
    if (value >= 0x80) out.push_back(static_cast<uint8_t>(0x80 | (value >> 7)));
    out.push_back(value & 0x7F);
}

std::vector<uint8_t> track_body(std::size_t bytes, int channel, std::mt19937 &random) {
    std::vector<uint8_t> body;
    std::vector<uint8_t> sounding;  // notes on, oldest first
    uint8_t running = 0;
    // Running status: the status byte is left out when it repeats the previous one.
    auto status = [&](uint8_t s) {
        if (s != running) body.push_back(s);
        running = s;
    };
    const uint8_t note_on = static_cast<uint8_t>(0x90 | channel);
    // Leaves room for one more event, which takes at most 5 bytes. The closing note-offs and end
    // marker come on top, so the size is approximate.
    while (body.size() + 8 < bytes) {
        const uint32_t delta = random() % 4 == 0 ? random() % 200 : 0;
        variable(body, delta);
        const uint32_t pick = random() % 16;
        // With 24 notes sounding, these picks end a note instead. With none sounding, picks 7 to
        // 13 fall through to a pitch bend.
        if (pick < 7 && sounding.size() < 24) {  // start a note; up to 24 overlap
            const uint8_t key = static_cast<uint8_t>(36 + random() % 60);
            status(note_on);
            body.push_back(key);
            body.push_back(static_cast<uint8_t>(40 + random() % 80));
            sounding.push_back(key);
        } else if (pick < 14 && !sounding.empty()) {  // end one, velocity 0 keeps running status
            const std::size_t which = random() % sounding.size();
            status(note_on);
            body.push_back(sounding[which]);
            body.push_back(0);
            sounding.erase(sounding.begin() + static_cast<std::ptrdiff_t>(which));
        } else if (pick == 14) {
            status(static_cast<uint8_t>(0xB0 | channel));
            body.push_back(static_cast<uint8_t>(random() % 2 ? 1 : 11));
            body.push_back(static_cast<uint8_t>(random() % 128));
        } else {
            status(static_cast<uint8_t>(0xE0 | channel));
            body.push_back(static_cast<uint8_t>(random() % 128));
            body.push_back(64);
        }
    }
    // Releases the notes still on, so none hangs at the end of the track.
    for (uint8_t key : sounding) {
        body.push_back(0);
        status(note_on);
        body.push_back(key);
        body.push_back(0);
    }
    // The end-of-track event, which must close every track.
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) body.push_back(b);
    return body;
}

}  // namespace

std::vector<uint8_t> generated_song(std::size_t bytes, int tracks) {
    std::mt19937 random(20240611);
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    number(out, static_cast<uint32_t>(tracks), 2);
    number(out, 480, 2);
    for (int t = 0; t < tracks; ++t) {
        // The 8 bytes set aside are the chunk's tag and length. Each track's share must be at
        // least 8, since the subtraction is unsigned.
        std::vector<uint8_t> body = track_body(bytes / static_cast<std::size_t>(tracks) - 8, t % 16, random);
        if (t == 0) {  // a tempo at the start, as sequencers write it
            // 0x07A120 is 500000 microseconds per quarter note, or 120 beats per minute.
            const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
            body.insert(body.begin(), tempo, tempo + sizeof tempo);
        }
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        number(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

}  // namespace hl::bench
