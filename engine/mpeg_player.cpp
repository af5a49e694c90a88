#include "engine/player.h"

#include <new>

#include "platform/trace.h"

namespace hl::engine {

namespace {

constexpr DecodeSettings kSettings{1, 2, 0};
constexpr uint32_t kMaxFramePcmBytes = 4608;  // 1152 samples, 2 channels, 16 bits

}  // namespace

MpegPlayer::~MpegPlayer() { stop(); }

int MpegPlayer::peek_header(std::optional<MpegHeader> *header) {
    int32_t here = source_.position();
    if (here < 0) return -1;
    if (static_cast<uint32_t>(here) + 4 > data_end_) return 0;
    uint8_t bytes[4];
    int32_t got = source_.read(bytes, 4);
    if (got < 0 || source_.seek(here, SEEK_SET) != here) return -1;
    if (got < 4) return 0;
    *header = parse_mpeg_header(bytes);
    return header->has_value() ? 1 : 0;
}

Status MpegPlayer::read_header() {
    int32_t size = source_.size();
    if (size < 0) return STATUS_READ_FAILED;
    MpegLayout layout;
    Status status = check_mpeg(source_, &layout);
    if (status != STATUS_OK) return status;
    first_header_ = layout.first_header;
    std::array<uint8_t, 4> header = first_header_;
    if (!decoder_) decoder_.reset(qsadmpg::stream_decoder_create());
    if (!decoder_) return STATUS_NO_MEMORY;
    if (qsadmpg::stream_decoder_prepare(decoder_.get(), header.data(), 4, &format_, kSettings) < 0)
        return STATUS_INVALID_HEADER;
    data_size_ = static_cast<uint32_t>(size);
    data_start_ = layout.data_start;
    data_end_ = layout.data_end;
    return STATUS_OK;
}

Status MpegPlayer::open_decoder(bool open) {
    if (!open) {
        frame_ = std::vector<uint8_t>();
        return STATUS_OK;
    }
    std::optional<MpegHeader> first = parse_mpeg_header(first_header_.data());
    if (!first) return STATUS_INVALID_HEADER;
    try {
        frame_.assign(first->with_padding(true).frame_length(), 0);
    } catch (const std::bad_alloc &) {
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

int32_t MpegPlayer::fill_buffer(uint8_t *p, uint32_t room) {
    uint32_t produced = 0;
    bool frames_over = false;
    while (!frames_over && produced + kMaxFramePcmBytes <= room) {
        std::optional<MpegHeader> header;
        int found = peek_header(&header);
        if (found < 0) return -1;
        if (found == 0) {
            frames_over = true;
            break;
        }
        uint32_t length = header->frame_length();
        // A frame cut short by the tags behind it is not decoded from their bytes.
        int32_t at = source_.position();
        if (at < 0) return -1;
        if (static_cast<uint32_t>(at) + length > data_end_) {
            frames_over = true;
            break;
        }
        // A later frame may be longer than the first header promised (a rising bit rate):
        // the buffer grows to hold it.
        if (length > frame_.size()) {
            try {
                frame_.resize(length);
            } catch (const std::bad_alloc &) {
                return -1;
            }
        }
        int32_t got = source_.read(frame_.data(), length);
        if (got < 0) return -1;
        if (static_cast<uint32_t>(got) < length) break;
        int32_t report = 0;
        if (qsadmpg::stream_decoder_decode(decoder_.get(), &report, frame_.data(), p + produced) == 0) break;
        produced += static_cast<uint16_t>(static_cast<uint32_t>(report) >> 16);
    }
    // After the last frame, what the decoder's resampler still holds.
    while (frames_over && produced + kMaxFramePcmBytes <= room) {
        const uint32_t tail = qsadmpg::stream_decoder_drain(decoder_.get(), p + produced);
        if (tail == 0) break;
        produced += tail;
    }
    return static_cast<int32_t>(produced);
}

bool MpegPlayer::calc_playtime() {
    if (source_.seek(static_cast<int32_t>(data_start_), SEEK_SET) < 0) return false;
    std::optional<MpegHeader> first;
    if (peek_header(&first) <= 0) return false;
    uint32_t ms_per_frame = first->samples_per_frame() * 1000 / first->sampling_rate;
    // Lengths come from the first header with each frame's own padding; the walk ends where
    // the sync or a usable header is lost.
    uint32_t frames = 0;
    for (int64_t position = data_start_; position <= INT32_MAX; ++frames) {
        if (source_.seek(static_cast<int32_t>(position), SEEK_SET) != position) break;
        std::optional<MpegHeader> header;
        int found = peek_header(&header);
        if (found < 0) return false;
        if (found == 0) break;
        position += first->with_padding(header->padded).frame_length();
    }
    play_time_ = frames * ms_per_frame;
    hl::trace("playback time = %ld\n", static_cast<long>(play_time_));
    return true;
}

bool MpegPlayer::seek(int32_t milliseconds) {
    std::optional<MpegHeader> header;
    if (milliseconds <= 0) return true;
    if (peek_header(&header) <= 0) return false;
    // The frame that holds the moment: frame k starts at k x samples / rate seconds.
    uint64_t target = uint64_t(milliseconds) * header->sampling_rate / (uint64_t{header->samples_per_frame()} * 1000);
    for (uint64_t frame = 0; frame < target; ++frame) {
        int found = peek_header(&header);
        if (found < 0) return false;
        if (found == 0) break;  // at the end: the playback ends at once
        if (source_.seek(static_cast<int32_t>(header->frame_length()), SEEK_CUR) < 0) return false;
    }
    return true;
}

}  // namespace hl::engine
