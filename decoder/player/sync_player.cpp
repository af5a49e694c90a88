#include "decoder/player/sync_player.h"

#include "decoder/front/error_box.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace hl::decoder {
namespace {

// What the first examination of a query reads.
constexpr int kQueryBytes = 255;
// What PREPSYNCSOUND is shown of the stream.
constexpr uint32_t kPrepareBytes = 16384;
// A frame with room to spare: no frame of either library is longer.
constexpr uint32_t kFrameView = 4096;

// The file's length, with the file back at its start; -1 on failure.
LONG file_length(HFILE file) {
    const LONG length = _llseek(file, 0, 2);
    if (length < 0 || _llseek(file, 0, 0) != 0) return -1;
    return length;
}

HFILE open_input(const char *name) {
    const HFILE file = _lopen(name, OF_READ);
    if (file < 0) show_error("Unable to open file " + std::string(name) + "!");
    return file;
}

// Reads the open file at an offset, for the scan's search of the stream.
mpeg_stream::ReadAt file_reader(HFILE file) {
    // Each read seeks first, so the scan may jump about freely. The file is left wherever the last
    // read ended, and callers must seek again before reading on.
    return [file](uint32_t offset, uint8_t *into, uint32_t count) -> int64_t {
        if (_llseek(file, static_cast<LONG>(offset), 0) != static_cast<LONG>(offset)) return -1;
        return _lread(file, into, count);
    };
}

// A caller that does not want an address may pass null.
void hand_out(int32_t **to, int32_t *address) {
    if (to != nullptr) *to = address;
}

}  // namespace

// Whole seconds and the rest are converted apart. 40000 bytes at 128000 bit/s are 16000 a second:
// 2 whole seconds give 2000 and the 8000 left give 500, so 2500 ms. A rate below 8 gives 0, and
// the result is capped at INT32_MAX.
int32_t stream_duration_ms(uint32_t bytes, int32_t bit_rate) {
    const int64_t per_second = bit_rate / 8;
    if (per_second <= 0) return 0;
    const int64_t ms = bytes / per_second * 1000 + bytes % per_second * 1000 / per_second;
    return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}

SyncPlayer::SyncPlayer(DecoderFront &front, const PlayerScan &scan, BitstreamBuffer &memory)
    : front_(front), scan_(scan), memory_(memory), pcm_(kMaxFramePcmBytes) {}

int32_t SyncPlayer::load(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                         uint16_t offset) {
    // A duration of 0 makes the call a query. It is tested before active_, so a query also works
    // during playback.
    if (duration_ms == 0) return query(name, first, second);
    // A running playback is left alone: 0 comes back and neither address is stored.
    if (active_) return 0;
    position_ = {};
    // Handed out before loading, so the caller has valid addresses even when the load fails.
    hand_out(first, &position_.duration_ms);
    hand_out(second, &position_.start_time);
    const int32_t result = load_playback(name != nullptr ? name : "", std::max(start_ms, 0), duration_ms, offset);
    if (result < 0) release();
    return result;
}

// Results go to their own fields, so the times of a running playback stay as they are. Without a
// name it just tells whether a playback is active and leaves the last results in place.
int32_t SyncPlayer::query(const char *name, int32_t **first, int32_t **second) {
    hand_out(first, &queried_duration_);
    hand_out(second, &queried_other_);
    if (name != nullptr && name[0] != '\0') {
        const HFILE file = open_input(name);
        if (file < 0) return SYNC_CANNOT_OPEN;
        const LONG length = file_length(file);
        const std::optional<StreamSpan> span =
            length < 0 ? std::nullopt : scan_.stream_span(file_reader(file), 0, static_cast<uint32_t>(length));
        uint8_t head[kQueryBytes] = {};
        // The head is read from the stream's start rather than the file's, and not past its end. A
        // missing span or failed seek gives -1, which ends as SYNC_NO_BIT_RATE.
        const LONG got = span && _llseek(file, static_cast<LONG>(span->start), 0) == static_cast<LONG>(span->start)
                             ? _lread(file, head, std::min<uint32_t>(sizeof head, span->end - span->start))
                             : -1;
        _lclose(file);
        const int32_t bit_rate = got > 0 ? scan_.file_bit_rate(head, got) : 0;
        if (bit_rate <= 0) return SYNC_NO_BIT_RATE;
        queried_duration_ = stream_duration_ms(span->end - span->start, bit_rate);
        queried_other_ = 0;
    }
    return active_ ? SYNC_PLAYBACK_ACTIVE : 0;
}

int32_t SyncPlayer::load_playback(const char *name, int32_t start_ms, int32_t duration_ms, uint16_t offset) {
    // A leading '>' selects the caller's memory block instead of a file.
    memory_source_ = name[0] == '>';
    if (int32_t failed = open_source(name, start_ms, duration_ms, offset)) return failed;
    const std::optional<FrameStart> first = scan_.find_first_frame(window_, start_ms);
    if (!first) return SYNC_NO_FRAME;
    minimum_bytes_ = first->minimum_bytes;
    // After a start inside the stream, the bytes passed over to reach a frame no longer count
    // towards the duration.
    if (start_ms != 0) size_ -= std::min(size_, first->skipped);
    if (scan_.prepares_at(start_ms)) {
        if (int32_t failed = prepare_stream()) return failed;
    } else if (!prepared_) {
        // Nothing tells the stream's format and bit rate but an earlier start.
        return SYNC_NOT_PREPARED;
    }
    const int32_t consumed = decode_ahead();
    if (consumed < 0) return consumed;
    // Has to follow preparing and decoding, since the bit rate comes from the stream the front
    // prepared last.
    position_.duration_ms = stream_duration_ms(size_, scan_.stream_bit_rate(front_));
    position_.start_time = static_cast<int32_t>(timeGetTime());
    active_ = true;
    return consumed;
}

int32_t SyncPlayer::open_source(const char *name, int32_t start_ms, int32_t duration_ms, uint16_t offset) {
    if (memory_source_) {
        // Without a block from INITBSBUFFER there is nothing to play.
        if (memory_.block() == nullptr) return SYNC_EMPTY_SOURCE;
        size_ = BitstreamBuffer::kBytes;
        // A tag in front of the stream is passed over here too; without a
        // stream in sight the frame search below reports it.
        const uint8_t *block = memory_.block();
        const std::optional<StreamSpan> span = scan_.stream_span(
            [block](uint32_t at, uint8_t *into, uint32_t count) -> int64_t {
                // Reads are cut at the block's end, so the scan sees a short read there instead of
                // memory behind the block.
                const uint32_t n = at < BitstreamBuffer::kBytes ? std::min(count, BitstreamBuffer::kBytes - at) : 0;
                std::memcpy(into, block + at, n);
                return n;
            },
            offset, BitstreamBuffer::kBytes);
        window_.attach_memory(memory_.block(), span ? span->start : offset);
        note_read_position();
        return 0;
    }
    file_ = open_input(name);
    if (file_ < 0) return SYNC_CANNOT_OPEN;
    const LONG length = file_length(file_);
    if (length < 0) return SYNC_CANNOT_OPEN;
    if (length == 0) return SYNC_EMPTY_SOURCE;
    // Tags around the stream are neither played nor counted.
    const std::optional<StreamSpan> span = scan_.stream_span(file_reader(file_), 0, static_cast<uint32_t>(length));
    if (!span) return SYNC_NO_FRAME;
    size_ = span->end - span->start;
    if (!stream_block_.allocate(StreamWindow::kBlockBytes)) return SYNC_NO_MEMORY;
    uint32_t start_offset = 0;
    // The time is turned into a byte offset by proportion: 30000 of 120000 ms in a 4000000 byte
    // stream gives 1000000. The product needs 64 bits. The offset may fall inside a frame, which
    // the frame search then leaves. Without a positive duration the playback starts at the
    // beginning.
    if (start_ms != 0 && duration_ms > 0)
        start_offset =
            static_cast<uint32_t>(std::min<uint64_t>(uint64_t(start_ms) * size_ / uint64_t(duration_ms), size_));
    const LONG start = static_cast<LONG>(span->start + start_offset);
    if (_llseek(file_, start, 0) != start) return SYNC_CANNOT_OPEN;
    // From here size_ is what is left to play; it limits the window and is the basis of the
    // duration.
    size_ -= start_offset;
    window_.attach_file(stream_block_.data(), file_, size_);
    return 0;
}

int32_t SyncPlayer::prepare_stream() {
    // At most 16384, which fits the int16_t parameter. With less left the view is still asked for
    // in full, and the front is told the smaller count.
    const uint32_t shown = std::min(kPrepareBytes, window_.remaining());
    const int16_t result =
        front_.prepare(window_.view(kPrepareBytes), static_cast<int16_t>(shown), &format_, front_.player_settings());
    if (result <= 0) return SYNC_NOT_PREPARED;
    // Counted in decoded bytes: fill uses it to see whether another frame fits and how much
    // silence replaces a frame without output.
    frame_bytes_ = static_cast<uint32_t>(result);
    // release does not clear this, so a later load that prepares nothing can go on with the same
    // format_ and frame_bytes_.
    prepared_ = true;
    return 0;
}

int32_t SyncPlayer::decode_ahead() {
    // All buffers are allocated before any decoding, so running out of memory consumes no input.
    for (Buffer &buffer : buffers_) {
        if (!buffer.data.allocate(kBufferBytes)) return SYNC_NO_MEMORY;
    }
    frames_decoded_ = 0;
    uint32_t consumed = 0;
    int filled = 0;
    for (Buffer &buffer : buffers_) {
        consumed += fill(buffer);
        // An empty buffer means the input is over; a short stream leaves this and the later
        // buffers unfilled.
        if (buffer.header.dwBufferLength == 0) break;
        ++filled;
    }
    if (frames_decoded_ == 0 || consumed == 0) return SYNC_NOTHING_DECODED;
    // Scales the first buffers up to the whole stream. 12 frames of 4608 bytes from 5000 of
    // 1000000 bytes give 55296 * 200 = 11059200. The ratio is rounded down, so this is an
    // estimate.
    position_.total_bytes = static_cast<int32_t>(
        std::min<uint64_t>(uint64_t{frames_decoded_} * frame_bytes_ * (size_ / consumed), INT32_MAX));
    if (int32_t failed = open_device(filled)) return failed;
    return static_cast<int32_t>(consumed);
}

int32_t SyncPlayer::open_device(int filled) {
    const DeviceCaps &device = front_.device();
    const uint16_t number = device.volume_capable ? device.device : WAVE_MAPPER;
    // With CALLBACK_NULL the device reports nothing, so service has to look at the headers to see
    // which buffers are finished.
    if (waveOutOpen(&device_, number, &format_, nullptr, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return SYNC_DEVICE_FAILED;
    // Set before the headers are prepared, so that release closes the device if one of them fails.
    device_open_ = true;
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR &header = buffers_[i].header;
        header.dwFlags = WHDR_DONE;
        if (i < filled && waveOutPrepareHeader(device_, &header, sizeof header) != MMSYSERR_NOERROR)
            return SYNC_DEVICE_FAILED;
    }
    return 0;
}

bool SyncPlayer::has_input() const {
    // A memory image cannot be refilled, so it stops once fewer bytes are left than the scan asks
    // for another frame.
    return memory_source_ ? window_.remaining() >= minimum_bytes_ : window_.remaining() > 0;
}

uint32_t SyncPlayer::fill(Buffer &buffer) {
    const uint32_t before = window_.remaining();
    const uint8_t silence = format_.bits_per_sample == 8 ? 128 : 0;
    uint32_t out = 0;
    for (const uint32_t size = block_size(); out + frame_bytes_ <= size && has_input();) {
        int32_t report = 0;
        front_.decode_frame(&report, window_.view(kFrameView), pcm_.data());
        const uint32_t used = static_cast<uint32_t>(report) & 0xFFFF;
        uint32_t written = std::min(static_cast<uint32_t>(report) >> 16, kBufferBytes - out);
        if (used == 0) {
            // No frame here: on to the next header, or the stream is over.
            if (!scan_.resync(window_)) break;
            continue;
        }
        if (written == 0) {
            written = std::min(frame_bytes_, kBufferBytes - out);
            std::memset(buffer.data.data() + out, silence, written);
        } else {
            std::memcpy(buffer.data.data() + out, pcm_.data(), written);
        }
        out += written;
        ++frames_decoded_;
        window_.advance(used);
    }
    buffer.header.lpData = reinterpret_cast<char *>(buffer.data.data());
    buffer.header.dwBufferLength = out;
    note_read_position();
    return before - window_.remaining();
}

void SyncPlayer::note_read_position() {
    if (memory_source_) memory_.set_read_offset(window_.offset());
}

// A header is prepared once and stays so over later refills; one that was empty at the load is
// prepared on its first write.
bool SyncPlayer::send(Buffer &buffer) {
    WAVEHDR &header = buffer.header;
    if (!(header.dwFlags & WHDR_PREPARED) &&
        waveOutPrepareHeader(device_, &header, sizeof header) != MMSYSERR_NOERROR) {
        return false;
    }
    return waveOutWrite(device_, &header, sizeof header) == MMSYSERR_NOERROR;
}

int16_t SyncPlayer::play() {
    if (!active_ || !device_open_) return static_cast<int16_t>(SYNC_DEVICE_FAILED);
    if (playing_) return 0;
    // Restarts the clock, so audio_time counts from the sound and not from the load.
    position_.start_time = static_cast<int32_t>(timeGetTime());
    for (Buffer &buffer : buffers_) {
        if (buffer.header.dwBufferLength == 0) continue;
        if (!send(buffer)) {
            release();
            position_.duration_ms = 0;
            return static_cast<int16_t>(SYNC_DEVICE_FAILED);
        }
    }
    playing_ = true;
    return 0;
}

int32_t SyncPlayer::service() {
    // Once the input is used up there is nothing to refill, and the device plays out what it
    // already has.
    if (!playing_ || !has_input()) return 0;
    int32_t sum = 0;
    // Each is written as it is filled, so the device plays them in stream order.
    for (Buffer &buffer : buffers_) {
        // The device still owns an unfinished buffer, and writing into it would change sound that
        // is playing or queued.
        if (!wave_header_done(&buffer.header)) continue;
        const uint32_t consumed = fill(buffer);
        // Nothing more could be decoded, so the empty buffer is not written, but the bytes
        // consumed before it are still reported.
        if (buffer.header.dwBufferLength == 0) return sum;
        if (!send(buffer)) {
            release();
            return SYNC_DEVICE_FAILED;
        }
        sum += static_cast<int32_t>(consumed);
    }
    return sum;
}

int16_t SyncPlayer::stop() {
    release();
    position_.start_time = 0;
    return 0;
}

// The unsigned difference stays right when the platform's millisecond counter wraps: from
// 0xFFFFFF00 to 0x100 it gives 512.
int32_t SyncPlayer::audio_time() const {
    // Also when nothing plays: since the load, or since the platform started
    // once a stop has cleared the start time.
    return static_cast<int32_t>(timeGetTime() - static_cast<DWORD>(position_.start_time));
}

// The order matters: the reset makes the device give its buffers back, then the headers are
// unprepared and the device closed, and only then is the memory freed. Each step checks what is
// held, so it also serves a load that failed halfway and repeated calls.
void SyncPlayer::release() {
    if (device_open_) {
        waveOutBreakLoop(device_);
        waveOutReset(device_);
        for (Buffer &buffer : buffers_) {
            if (buffer.header.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(device_, &buffer.header, sizeof buffer.header);
        }
        waveOutClose(device_);
        device_open_ = false;
    }
    for (Buffer &buffer : buffers_) {
        buffer.data.free();
        // Clears the prepared flag and the length too, so the next load starts with unused
        // headers.
        buffer.header = {};
    }
    stream_block_.free();
    if (file_ >= 0) _lclose(file_);
    file_ = -1;
    active_ = false;
    playing_ = false;
}

}  // namespace hl::decoder
