#include "engine/player.h"

#include "platform/trace.h"

namespace hl::engine {

namespace {

constexpr DecodeSettings kSettings{1, 2, 0};

// Steps over one frame by its length byte. 1 moved, 0 at the end, -1 read error or bad frame.
int skip_frame(SoundFile &source) {
    uint8_t length = 0;
    int32_t got = source.read(&length, 1);
    if (got < 0) return -1;
    if (got == 0) return 0;
    if (length == 0) return -1;
    // One less than the length, as its byte is already read. A failed seek counts as the end, not
    // as an error.
    return source.seek(length - 1, SEEK_CUR) < 0 ? 0 : 1;
}

}  // namespace

LbrPlayer::~LbrPlayer() { stop(); }

Status LbrPlayer::read_header() {
    int32_t size = source_.size();
    if (size < 0) return STATUS_READ_FAILED;
    LbrLayout layout;
    Status status = check_lbr(source_, &layout);
    if (status != STATUS_OK) return status;
    if (!decoder_) decoder_.reset(qsadlbr::stream_decoder_create());
    if (!decoder_) return STATUS_NO_MEMORY;
    // The decoder's result is not needed: the format it fills is what the device opens with.
    qsadlbr::stream_decoder_prepare(decoder_.get(), layout.header.data(), static_cast<int16_t>(layout.header_length),
                                    &format_, kSettings);
    data_size_ = static_cast<uint32_t>(size);
    data_start_ = layout.frames_start;
    return STATUS_OK;
}

int32_t LbrPlayer::fill_buffer(uint8_t *p, uint32_t room) {
    uint8_t frame[256];
    uint32_t produced = 0;
    while (produced + kLbrFramePcmBytes <= room) {
        int32_t got = source_.read(frame, 1);
        if (got < 0) return -1;
        if (got == 0 || frame[0] == 0) break;
        uint32_t payload = frame[0] - 1u;
        got = source_.read(frame + 1, payload);
        if (got < 0) return -1;
        if (static_cast<uint32_t>(got) < payload) break;
        int32_t report = 0;
        if (qsadlbr::stream_decoder_decode(decoder_.get(), &report, frame, p + produced) == 0) break;
        produced += static_cast<uint16_t>(static_cast<uint32_t>(report) >> 16);
    }
    return static_cast<int32_t>(produced);
}

bool LbrPlayer::calc_playtime() {
    if (source_.seek(static_cast<int32_t>(data_start_), SEEK_SET) < 0) return false;
    uint32_t frames = 0;
    for (int step; (step = skip_frame(source_)) != 0; ++frames)
        if (step < 0) return false;
    play_time_ = frames * kLbrFrameMs;
    hl::trace("playback time = %ld\n", static_cast<long>(play_time_));
    return true;
}

bool LbrPlayer::seek(int32_t milliseconds) {
    // Rounds down to a frame start: with 48 ms frames, 1000 ms gives frame 20, at 960 ms.
    int32_t frames = milliseconds / static_cast<int32_t>(kLbrFrameMs);
    hl::trace("   milliseconds %ld\n", static_cast<long>(milliseconds));
    hl::trace("   seeking to frame %ld\n", static_cast<long>(frames));
    for (int32_t i = 0; i < frames; ++i)
        if (skip_frame(source_) <= 0) return false;
    return true;
}

}  // namespace hl::engine
