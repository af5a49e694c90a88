// Writing a song as a Standard MIDI File. Each chunk is built in memory with its
// length in place, then written whole. The file is written beside the target
// and renamed over it, so a failed save leaves the previous file as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "midi/song.h"
#include "platform/mmio.h"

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
        for (int i = 0; i < 4; ++i) bytes_[4 + static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
};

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
            for (uint8_t i = 0; i < event->LENGTH; ++i) chunk.byte(event->MESSAGE[i]);
        }
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) chunk.byte(b);
    return chunk;
}

bool write_all(HMMIO file, const std::vector<uint8_t> &bytes) {
    return mmioWrite(file, bytes.data(), static_cast<LONG>(bytes.size())) == static_cast<LONG>(bytes.size());
}

// A new file beside `target`, created exclusively, with the mode the target has
// (or would get).
std::string create_beside(const std::string &target) {
    std::string name = target + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    struct stat existing;
    mode_t mode;
    if (stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    close(fd);
    return name;
}

}  // namespace

int16_t CMIDIFILE::SAVEFILE(const char *file_name) {
    if (!file_name || !*file_name) return 0;
    const std::string target = file_name;
    const std::string temporary = create_beside(target);
    if (temporary.empty()) return 0;
    HMMIO file = mmioOpen(temporary.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    if (!file) {
        std::remove(temporary.c_str());
        return 0;
    }
    bool ok = true;
    try {
        Chunk header("MThd");
        header.number(static_cast<uint16_t>(FORMAT), 2);
        header.number(static_cast<uint16_t>(TRACKCOUNT), 2);
        header.number(DIVISION, 2);
        ok = write_all(file, header.finished());
        for (auto it = TRACKS.begin(); ok && it != TRACKS.end(); ++it) ok = write_all(file, track_chunk(**it).finished());
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    ok = mmioClose(file, 0) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 0;
    }
    return 1;
}
