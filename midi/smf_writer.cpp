// Writing a song as a Standard MIDI File. Each chunk is built in memory with its
// length in place, then written whole. The target changes only once the whole
// file is written, so a failed save leaves the previous file as it was.
#include <new>
#include <string>
#include <vector>

#include "midi/song.h"
#include "platform/replace_file.h"

namespace {

class Chunk {
public:
    explicit Chunk(const char *id) {
        bytes_.insert(bytes_.end(), id, id + 4);
        number(0, 4);  // the length, patched when the chunk is finished
    }
    void byte(uint8_t b) { bytes_.push_back(b); }
    void number(uint32_t value, int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) byte(static_cast<uint8_t>(value >> shift));
    }
    void variable(uint32_t value) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = value & 0x7F;
            value >>= 7;
        } while (value);
        while (n > 1) byte(groups[--n] | 0x80);
        byte(groups[0]);
    }
    void bytes(const std::vector<uint8_t> &data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // The chunk with its length (the bytes after the length field) patched in.
    const std::vector<uint8_t> &finished() {
        const auto length = static_cast<uint32_t>(bytes_.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes_[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
};

// Data bytes of a channel message by its status: what a reader expects,
// whatever the length the event was stored with.
uint8_t data_bytes(uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: return 0;
    default: return 2;
    }
}

Chunk track_chunk(const CMIDITRACK &track) {
    Chunk chunk("MTrk");
    uint32_t previous = 0;
    for (const CMIDIEVENT *event = track.GETFIRSTEVENT(); event; event = event->GETNEXT()) {
        chunk.variable(event->TICKS - previous);
        previous = event->TICKS;
        if (event->ISLONG()) {
            chunk.byte(0xFF);
            chunk.byte(event->LONGDATA->TYPE);
            chunk.variable(event->LONGDATA->LENGTH());
            chunk.bytes(event->LONGDATA->DATA);
        } else {
            // Bytes past the stored length are written as 0, and every data byte
            // below 0x80, so that no reader takes one for a status.
            chunk.byte(event->STATUS());
            for (uint8_t i = 1; i <= data_bytes(event->STATUS()); ++i)
                chunk.byte(i < event->LENGTH ? event->MESSAGE[i] & 0x7F : 0);
        }
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) chunk.byte(b);
    return chunk;
}

}  // namespace

int16_t CMIDIFILE::SAVEFILE(const char *file_name) {
    if (!file_name || !*file_name) return 0;
    std::error_code error;
    auto file = hl::platform::FileReplacement::open(file_name, error);
    if (!file || !SAVEFILE(*file)) return 0;
    return file->commit(error) ? 1 : 0;
}

int16_t CMIDIFILE::SAVEFILE(hl::platform::FileReplacement &file) const {
    try {
        Chunk header("MThd");
        header.number(static_cast<uint16_t>(FORMAT), 2);
        header.number(static_cast<uint16_t>(TRACKCOUNT), 2);
        header.number(DIVISION, 2);
        auto bytes = header.finished();
        if (!file.write(bytes.data(), bytes.size())) return 0;
        for (const auto &track : TRACKS) {
            bytes = track_chunk(*track).finished();
            if (!file.write(bytes.data(), bytes.size())) return 0;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
