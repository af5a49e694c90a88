#include "decoder/player/file_to_file.h"

#include "common/byte_order.h"
#include "common/mpeg_stream.h"
#include "common/wav_header.h"
#include "decoder/front/decode_settings.h"
#include "decoder/front/error_box.h"
#include "decoder/player/global_block.h"
#include "decoder/front/header_fields.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hl::decoder {
namespace {

constexpr uint32_t kInputBytes = 32768;
// Zeros after the data, so that a frame cut off by the end of the file is
// read inside the block; longer than any frame.
constexpr uint32_t kGuardBytes = 4096;

enum class Failure { none, setup, read, write };

const char *failure_text(Failure failure) {
    switch (failure) {
    case Failure::setup: return "Decoder initialization error.";
    case Failure::read: return "Read error.";
    default: return "Write error.";
    }
}

bool write_all(HFILE file, const void *bytes, uint32_t count) {
    // A short write, as on a full disk, counts as a failure just like an error return.
    return _lwrite(file, bytes, count) == static_cast<LONG>(count);
}

bool write_at(HFILE file, LONG position, uint32_t value) {
    uint8_t bytes[4];
    hl_write_le32(bytes, value);
    return _llseek(file, position, 0) == position && write_all(file, bytes, 4);
}

class FileDecoder {
public:
    FileDecoder(DecoderFront &front, HFILE input, HFILE output, const DecodeProgress &progress)
        : front_(front), input_(input), output_(output), progress_(progress) {}

    Failure run(DecodeSettings settings);

private:
    bool read_more();
    uint32_t estimate_data_bytes(const FrameHeaderInfo &header, uint32_t frame_pcm) const;

    DecoderFront &front_;
    HFILE input_;
    HFILE output_;
    const DecodeProgress &progress_;
    GlobalBlock block_;
    uint32_t start_ = 0;  // first unused byte
    uint32_t end_ = 0;    // end of the data in the block
    bool input_over_ = false;
    // Bytes between the stream's bounds and how many of them were read. Reads stop at the total,
    // which keeps a trailing tag out of the block.
    uint32_t input_total_ = 0;
    uint32_t input_read_ = 0;
};

// Moves what is left to the block's start and reads the rest of it.
bool FileDecoder::read_more() {
    uint8_t *data = block_.data();
    std::memmove(data, data + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    // Asks for the free room or the rest of the stream, whichever is smaller. Once the whole
    // stream is read the request is 0 bytes, and the 0 that comes back marks the input as over.
    const LONG got = _lread(input_, data + end_, std::min(kInputBytes - end_, input_total_ - input_read_));
    if (got < 0) return false;
    if (got == 0) input_over_ = true;
    end_ += static_cast<uint32_t>(got);
    input_read_ += static_cast<uint32_t>(got);
    // The block may still hold bytes of an earlier fill here, so the guard is cleared after every
    // read.
    std::memset(data + end_, 0, kGuardBytes);
    if (progress_) progress_(input_read_, input_total_);
    return true;
}

// At 128000 bit/s and 44100 Hz a frame averages 417.96 bytes, so 1000000 input bytes round to 2393
// frames; with 4608 PCM bytes each that is 11026944. Without a known bit rate the estimate is 0
// until the header is patched.
uint32_t FileDecoder::estimate_data_bytes(const FrameHeaderInfo &header, uint32_t frame_pcm) const {
    const int32_t rate = sampling_rate(header);
    const int32_t bits = bit_rate(header);
    if (rate == 0 || bits == 0) return 0;
    const double frame_bytes = 144.0 * bits / rate;
    return static_cast<uint32_t>(std::lround(input_total_ / frame_bytes)) * frame_pcm;
}

Failure FileDecoder::run(DecodeSettings settings) {
    settings = sanitise(settings);
    const LONG here = _llseek(input_, 0, 1);
    const LONG length = here < 0 ? -1 : _llseek(input_, 0, 2);
    if (length < 0 || _llseek(input_, here, 0) != here) return Failure::read;
    // The frames between the tags: neither tag is decoded as sound.
    bool read_failed = false;
    const std::optional<mpeg_stream::StreamBounds> bounds = mpeg_stream::locate_stream(
        [&](uint32_t offset, uint8_t *into, uint32_t count) -> int64_t {
            const LONG got = _llseek(input_, static_cast<LONG>(offset), 0) == static_cast<LONG>(offset)
                                 ? _lread(input_, into, count)
                                 : -1;
            if (got < 0) read_failed = true;
            return got;
        },
        static_cast<uint32_t>(here), static_cast<uint32_t>(length));
    if (read_failed) return Failure::read;
    if (!bounds) return Failure::setup;
    if (_llseek(input_, static_cast<LONG>(bounds->first_frame), 0) != static_cast<LONG>(bounds->first_frame))
        return Failure::read;
    input_total_ = bounds->end - bounds->first_frame;
    if (!block_.allocate(kInputBytes + kGuardBytes)) return Failure::setup;
    if (!read_more()) return Failure::read;

    FrameHeaderInfo header{};
    if (end_ < 4 || get_head_info(&header, block_.data()) == 0) return Failure::setup;
    const uint16_t channels = static_cast<uint16_t>(output_channels(settings.mode));
    const uint16_t bytes_per_sample = static_cast<uint16_t>(front_.device().bytes_per_sample);
    const uint32_t frame_pcm = (1152u >> settings.reduction) * channels * bytes_per_sample;
    const uint32_t rate = output_rate(header.id, header.sampling_index, settings.reduction);

    const LONG wave_start = _llseek(output_, 0, 1);
    const uint16_t align = static_cast<uint16_t>(channels * bytes_per_sample);
    const PcmWaveFormat wave{WAVE_FORMAT_PCM, channels, rate,
                             rate * align,    align,    static_cast<uint16_t>(8 * bytes_per_sample)};
    const uint32_t estimate = estimate_data_bytes(header, frame_pcm);
    const auto head = wav_header(wave, estimate + kWavHeaderBytes - 8, estimate);
    if (wave_start < 0 || !write_all(output_, head.data(), head.size())) return Failure::write;

    OutputFormat format{};
    if (front_.set_up_as_given(block_.data(), static_cast<int>(end_), settings, format) != SETUP_OK)
        return Failure::setup;

    GlobalBlock pcm;
    if (!pcm.allocate(2 * kMaxFramePcmBytes)) return Failure::setup;
    uint32_t data_bytes = 0;
    for (;;) {
        if (end_ - start_ < kGuardBytes && !input_over_ && !read_more()) return Failure::read;
        if (start_ >= end_) break;
        int32_t report = 0;
        front_.decode_frame(&report, block_.data() + start_, pcm.data());
        const uint32_t used = static_cast<uint32_t>(report) & 0xFFFF;
        const uint32_t written = std::min(static_cast<uint32_t>(report) >> 16, 2 * kMaxFramePcmBytes);
        // A byte that starts no frame is passed over: the next sync follows.
        start_ = std::min(end_, start_ + std::max(used, 1u));
        if (used == 0 || written == 0) continue;
        if (!write_all(output_, pcm.data(), written)) return Failure::write;
        data_bytes += written;
    }
    // What the resampler holds after the last frame, so that the sound ends complete.
    for (uint32_t tail; (tail = front_.drain(pcm.data())) > 0; data_bytes += tail)
        if (!write_all(output_, pcm.data(), tail)) return Failure::write;
    // The header holds an estimate until the real sizes are known.
    const LONG wave_end = wave_start + static_cast<LONG>(kWavHeaderBytes + data_bytes);
    if (!write_at(output_, wave_start + kWavRiffSizeOffset, data_bytes + kWavHeaderBytes - 8) ||
        !write_at(output_, wave_start + kWavDataSizeOffset, data_bytes) || _llseek(output_, wave_end, 0) != wave_end) {
        return Failure::write;
    }
    return Failure::none;
}

}  // namespace

int16_t decode_file_to_file(DecoderFront &front, HFILE input, HFILE output, DecodeSettings settings,
                            const DecodeProgress &progress) {
    // A new decoder for each call, so no position or count carries over from an earlier file.
    const Failure failure = FileDecoder(front, input, output, progress).run(settings);
    if (failure == Failure::none) return 1;
    show_error(failure_text(failure));
    return 0;
}

}  // namespace hl::decoder
