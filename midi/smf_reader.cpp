// Reading a Standard MIDI File from a named file or a memory image, bare or in
// the "data" chunk of a RIFF "RMID" file: a one-pass parser over a buffered byte
// stream that builds the song through the model's own operations, so ordering,
// pairing and property links happen as events arrive.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "common/guard.h"
#include "midi/playback_link.h"
#include "midi/load_mode.h"
#include "midi/song.h"
#include "platform/mmio.h"

namespace {

MIDILOADPROGRESS progress_routine = nullptr;

constexpr LONG READ_BUFFER_SIZE = 32768;
// Events read between two chances for the tick to play another song: some tens of microseconds.
constexpr uint32_t EVENTS_PER_HOLD = 2048;

class SmfReader {
public:
    // Reads the `size` bytes from `start` on.
    // `yield`, when given, is the engine's lock, released now and then for the tick.
    SmfReader(CMIDIFILE &song, HMMIO file, uint8_t *buffer, uint32_t start, uint32_t size,
              std::unique_lock<std::recursive_mutex> *yield)
        : song_(song), file_(file), buffer_(buffer), start_(start), file_size_(size), yield_(yield) {
        mmioSeek(file, static_cast<LONG>(start), SEEK_SET);
    }

    bool read_header();
    // Reads one track chunk; false when reading stops. `error` tells why.
    bool read_track(bool &error);

private:
    // Every byte of the file passes here. Within `limit_` a byte is buffered, lies
    // within the file and has no progress to tell, so most bytes take one test.
    bool byte(uint8_t &out) {
        if (next_ == limit_) [[unlikely]]
            return next_byte(out);
        out = *next_++;
        return true;
    }
    bool next_byte(uint8_t &out) {
        if (bytes_read() >= file_size_) return false;
        if (next_ == buffer_ + count_) {
            const LONG got = mmioRead(file_, buffer_, READ_BUFFER_SIZE);
            if (got <= 0) return false;
            buffered_before_ += count_;
            count_ = static_cast<uint32_t>(got);
            next_ = buffer_;
        }
        out = *next_++;
        // While someone follows the progress, every byte comes this way.
        if (progress_routine) {
            report_progress();
            limit_ = next_;
        } else {
            limit_ = buffer_ + std::min<uint32_t>(count_, file_size_ - buffered_before_);
        }
        return true;
    }
    uint32_t bytes_read() const { return buffered_before_ + static_cast<uint32_t>(next_ - buffer_); }
    // Counted modulo 2^32, as a read past the chunk's end runs on into what follows.
    uint32_t chunk_left() const { return chunk_end_ - bytes_read(); }
    void start_chunk(uint32_t length) { chunk_end_ = bytes_read() + length; }
    bool number(uint32_t &out, int bytes) {
        out = 0;
        for (int i = 0; i < bytes; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            out = (out << 8) | b;
        }
        return true;
    }
    // A variable-length number ends where the data ends; the next read then fails.
    uint32_t variable() {
        uint32_t value = 0;
        uint8_t b;
        do {
            if (!byte(b)) break;
            value = (value << 7) | (b & 0x7F);
        } while (b & 0x80);
        return value;
    }
    bool long_data(uint32_t length) {
        long_data_.clear();
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            long_data_.push_back(b);
        }
        return true;
    }
    void report_progress() {
        const auto percent =
            static_cast<uint16_t>(std::min<uint64_t>(100, static_cast<uint64_t>(bytes_read()) * 100 / file_size_));
        if (percent == last_percent_) return;
        last_percent_ = percent;
        progress_routine(percent);
    }
    bool read_event(CMIDITRACK &track, uint8_t &running);
    void store_meta(CMIDITRACK &track, uint8_t type);

    CMIDIFILE &song_;
    HMMIO file_;
    uint8_t *buffer_;
    uint32_t start_;                // of the Standard MIDI File in the file
    uint32_t count_ = 0;            // bytes in the buffer
    uint32_t buffered_before_ = 0;  // bytes read before the buffer's first
    const uint8_t *next_ = buffer_, *limit_ = buffer_;
    uint32_t chunk_end_ = 0;  // bytes_read() at the end of the chunk
    uint32_t tick_ = 0;
    uint32_t file_size_ = 0;
    uint16_t last_percent_ = 0;
    std::vector<uint8_t> long_data_;
    std::unique_lock<std::recursive_mutex> *yield_;
    uint32_t events_since_yield_ = 0;
};

bool SmfReader::read_header() {
    uint32_t id, value;
    if (!number(id, 4) || id != 0x4D546864) return false;  // "MThd"
    if (!number(value, 4)) return false;
    start_chunk(value);
    if (!number(value, 2)) return false;
    song_.FORMAT = static_cast<int16_t>(value);
    if (!number(value, 2)) return false;
    song_.TRACKCOUNT = static_cast<int16_t>(value);
    if (!number(value, 2)) return false;
    song_.DIVISION = static_cast<uint16_t>(value);
    uint8_t skipped;
    while (chunk_left() != 0 && byte(skipped)) {}
    return true;
}

bool SmfReader::read_track(bool &error) {
    error = false;
    const uint32_t offset = start_ + bytes_read();
    uint8_t first;
    if (!byte(first)) return false;
    uint32_t rest;
    const bool whole_id = number(rest, 3);
    const uint32_t id = (static_cast<uint32_t>(first) << 24) | rest;
    if (!whole_id || id != 0x4D54726B) {  // "MTrk"
        error = true;
        if (whole_id) {
            MidiLoadReport &report = song_.LOADREPORT;
            report.FOREIGNCHUNK = true;
            report.FOREIGNOFFSET = offset;
            for (int i = 0; i < 4; ++i) report.FOREIGNID[i] = static_cast<char>(id >> (24 - 8 * i));
        }
        return false;
    }
    CMIDITRACK *track = song_.INSERTNEWTRACK();
    if (!track) return false;
    track->CHANNEL = -1;
    uint32_t length;
    if (!number(length, 4)) {
        song_.DELETETRACK(track);
        return false;
    }
    start_chunk(length);
    tick_ = 0;
    uint8_t running = 0;
    while (chunk_left() != 0) {
        if (yield_ && ++events_since_yield_ == EVENTS_PER_HOLD) {
            events_since_yield_ = 0;
            yield_->unlock();
            yield_->lock();
        }
        if (!read_event(*track, running)) {
            error = true;
            song_.DELETETRACK(track);
            return false;
        }
    }
    return true;
}

bool SmfReader::read_event(CMIDITRACK &track, uint8_t &running) {
    tick_ += variable();
    uint8_t b;
    if (!byte(b)) return false;
    uint8_t data1 = 0;
    bool have_data1 = false;
    // System-exclusive and meta events leave the channel status running, as
    // sequencers expect when they write a data byte right after one.
    uint8_t status = b;
    if (b & 0x80) {
        if (b < 0xF0) running = b;
    } else {
        if (!running) return false;
        status = running;
        data1 = b;
        have_data1 = true;
    }
    if (status < 0xF0) {
        if (!have_data1 && !byte(data1)) return false;
        const uint8_t kind = status & 0xF0, channel = status & 0x0F;
        const bool one_byte = kind == 0xC0 || kind == 0xD0;
        uint8_t data2 = 0;
        if (!one_byte && !byte(data2)) return false;
        CMIDIEVENT *event = track.ADDSHORTEVENT(tick_, kind, channel, data1, data2, one_byte ? 1 : 2);
        if (event && kind == 0xB0 && data1 == 7 && tick_ == 0) track.VOLUMEEVENT = event;
        return true;
    }
    switch (b) {
    case 0xF0:
    case 0xF7:  // system exclusive is read and dropped
        song_.LOADREPORT.SYSEXDROPPED++;
        return long_data(variable());
    case 0xFF: {
        uint8_t type;
        if (!byte(type)) return false;
        if (!long_data(variable())) return false;
        store_meta(track, type);
        return true;
    }
    default: return false;
    }
}

void SmfReader::store_meta(CMIDITRACK &track, uint8_t type) {
    if (type == 0x2F) return;  // end of track: written anew on saving
    CMIDIEVENT *event = track.ADDLONGEVENT32(tick_, type, long_data_.data(), static_cast<uint32_t>(long_data_.size()));
    if (type == 0x51 && event) song_.ADDTEMPO(event);
    // A time signature shorter than its four fields is kept but not applied.
    if (type == 0x58 && long_data_.size() >= 4) {
        const auto field = [this](int i) { return static_cast<int8_t>(long_data_[static_cast<std::size_t>(i)]); };
        const int power = field(1);
        song_.DENOMINATOR = power <= 0 ? 1 : static_cast<int16_t>(power < 31 ? 1u << power : 0);
        song_.BEATSPERBAR = field(0);
        song_.CLOCKSPERCLICK = field(2);
        song_.NOTES32PERQUARTER = field(3);
    }
}

// Where the Standard MIDI File lies in `file`: the data chunk of an "RMID"
// wrapper, cut to the bytes present, or else the whole file. False for a
// wrapper without a data chunk.
bool find_smf(HMMIO file, uint32_t &start, uint32_t &size) {
    const LONG file_size = std::max<LONG>(mmioSeek(file, 0, SEEK_END), 0);
    mmioSeek(file, 0, SEEK_SET);
    start = 0;
    size = static_cast<uint32_t>(file_size);
    char head[12];
    const bool wrapped = mmioRead(file, head, sizeof head) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
                         std::memcmp(head + 8, "RMID", 4) == 0;
    mmioSeek(file, 0, SEEK_SET);
    if (!wrapped) return true;
    MMCKINFO form{};
    form.fccType = mmioFOURCC('R', 'M', 'I', 'D');
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) != 0 || mmioDescend(file, &data, &form, MMIO_FINDCHUNK) != 0)
        return false;
    start = static_cast<uint32_t>(data.dwDataOffset);
    const uint32_t present = static_cast<uint32_t>(file_size) > start ? static_cast<uint32_t>(file_size) - start : 0;
    size = std::min<uint32_t>(data.cksize, present);
    return true;
}

HMMIO open_source(const void *source, uint32_t size, int16_t memory) {
    if (!memory) return mmioOpen(static_cast<const char *>(source), nullptr, MMIO_READ);
    if (size > static_cast<uint32_t>(std::numeric_limits<LONG>::max())) return 0;
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = static_cast<char *>(const_cast<void *>(source));  // read only
    info.cchBuffer = static_cast<LONG>(size);
    return mmioOpen(nullptr, &info, MMIO_READ);
}

}  // namespace

void SETSAVELOADCALLBACK(MIDILOADPROGRESS routine) {
    hl::guarded([&] { progress_routine = routine; });
}

int16_t CMIDIFILE::LOADFILE(const void *source, uint32_t size, int16_t memory) {
    if (!source) return 0;
    LOADREPORT = {};
    if (!memory) FILENAME = static_cast<const char *>(source);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[READ_BUFFER_SIZE + 1]);
    if (!buffer) return 0;
    HMMIO file = open_source(source, size, memory);
    if (!file) return 0;

    // One hold of the engine's lock for the whole load: the edits inside it only
    // count the recursive lock up and down. Loading into the song that plays keeps
    // the tick out throughout; loading any other song lets it in now and then.
    std::unique_lock edit(hl::midi::play_lock());
    auto &engine = hl::midi::playback_engine();
    const bool plays = engine.plays(*this);
    struct Loading {
        bool &flag;
        explicit Loading(bool &f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(LOADING);
    bool error = false;
    uint32_t start = 0, length = 0;
    if (!find_smf(file, start, length)) {
        mmioClose(file, 0);
        return 0;
    }
    TEMPOMAP.defer_times();
    try {
        SmfReader reader(*this, file, buffer.get(), start, length, plays ? nullptr : &edit);
        if (!reader.read_header()) {
            TEMPOMAP.resume_times(DIVISION);
            TRACKCOUNT = static_cast<int16_t>(TRACKS.size());
            mmioClose(file, 0);
            return 0;
        }
        while (reader.read_track(error)) {}
    } catch (const std::bad_alloc &) {
        error = true;
    }
    TEMPOMAP.resume_times(DIVISION);
    mmioClose(file, 0);
    // The header's count was only what the file claimed.
    TRACKCOUNT = static_cast<int16_t>(TRACKS.size());
    if (!hl::midi::load_for_play()) TESTFORMATCHINGNOTES();
    if (plays) engine.invalidate_snapshot();
    if (progress_routine) progress_routine(0);
    return error ? 0 : 1;
}
