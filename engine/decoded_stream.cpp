#include "engine/decoded_stream.h"

namespace hl::engine {

namespace {

// Frames are handed over whole: a cut last MPEG frame reads zeros, never past the buffer.
constexpr size_t kReadSlack = 8192;
constexpr size_t kWindow = 65536;
constexpr size_t kMpegExamined = 10000;
constexpr uint32_t kMpegFrameRoom = 4608;
constexpr uint32_t kLbrFrameRoom = LBR_FRAME_SAMPLES * 2;

const char *lbr_layout_name(uint8_t first) {
    if (first == LBR_HEADER_BYTES) return "32-byte header block";
    if (first == 'Z') return "16-byte tag block";
    return "255-byte header block";
}

// A window onto the input that always has kReadSlack bytes after the read position: the
// input's own, or zeros past its end. `already_read` (at most a window) comes before what the
// input still holds.
class InputWindow {
public:
    InputWindow(StreamInput &input, std::string_view already_read) : input_(input), bytes_(kWindow + kReadSlack, 0) {
        end_ = std::min(already_read.size(), kWindow);
        std::copy_n(already_read.begin(), end_, bytes_.begin());
    }

    // Reads until the window is full or the input ends; false on a read error.
    bool fill() {
        if (pos_ > 0) {
            std::memmove(bytes_.data(), bytes_.data() + pos_, end_ - pos_);
            offset_ += pos_;
            end_ -= pos_;
            pos_ = 0;
        }
        while (!ended_ && end_ < kWindow) {
            const uint64_t left = limit_ - (offset_ + end_);
            if (left == 0) {
                ended_ = true;
                break;
            }
            const ssize_t n = input_.read(bytes_.data() + end_, std::min<uint64_t>(kWindow - end_, left));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) ended_ = true;
            end_ += static_cast<size_t>(n);
        }
        std::fill(bytes_.begin() + static_cast<long>(end_), bytes_.end(), 0);
        return true;
    }
    bool refill_if_low() { return ended_ || end_ - pos_ >= kReadSlack ? true : fill(); }

    const uint8_t *at() const { return bytes_.data() + pos_; }
    size_t available() const { return end_ - pos_; }  // input bytes from the read position
    bool at_end() const { return ended_ && pos_ >= end_; }
    bool ended() const { return ended_; }
    uint64_t position() const { return offset_ + pos_; }
    void skip(size_t n) { pos_ += n; }  // may pass the input's end by a cut frame
    // Moves the read position forward to `target`, reading past what lies between.
    bool skip_to(uint64_t target) {
        while (position() < target) {
            skip(static_cast<size_t>(std::min<uint64_t>(available(), target - position())));
            if (position() < target && (ended_ || !fill())) return false;
        }
        return fill();
    }
    // The input ends at `limit` (what follows is not read): trailing tags.
    void set_limit(uint64_t limit) {
        limit_ = limit;
        if (offset_ + end_ > limit_) {
            end_ = static_cast<size_t>(std::max<uint64_t>(limit_, offset_) - offset_);
            ended_ = true;
            std::fill(bytes_.begin() + static_cast<long>(end_), bytes_.end(), 0);
        }
    }

private:
    StreamInput &input_;
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0, end_ = 0;
    uint64_t offset_ = 0;  // of bytes_[0] in the input
    uint64_t limit_ = UINT64_MAX;
    bool ended_ = false;
};

// The bytes of tags at the end of what is left in the window, when all that is left is there.
uint64_t trailing_tag_bytes(InputWindow &in) {
    if (!in.fill() || !in.ended()) return 0;
    const std::optional<uint32_t> start = mpeg_stream::trailing_tags_start(
        [&in](uint32_t offset, uint8_t *into, uint32_t count) -> int64_t {
            const size_t n = offset < in.available() ? std::min<size_t>(count, in.available() - offset) : 0;
            std::memcpy(into, in.at() + offset, n);
            return static_cast<int64_t>(n);
        },
        0, static_cast<uint32_t>(in.available()));
    return start ? in.available() - *start : 0;
}

// How the walk treats the frames of a stream.
struct WalkRule {
    // The stream's end was not known (a pipe), so tags may follow the frames.
    bool tags_may_follow = false;
    // LBR: frames say their length in their first byte (0 for an empty frame of one); a last
    // frame cut short is dropped.
    bool lbr = false;
};

template <typename Decode>
bool walk(InputWindow &in, uint32_t room, DecodedStream &s, const PcmSink &sink, std::string &error, Decode decode,
          WalkRule rule = {}) {
    std::vector<uint8_t> out(room);
    const uint64_t start = in.position();
    while (!in.at_end()) {
        if (!in.refill_if_low()) {
            error = std::string("cannot read the input: ") + std::strerror(errno);
            return false;
        }
        if (in.at_end()) break;
        if (rule.lbr) {
            const uint8_t length = in.at()[0];
            if (length == 0) ++s.empty_length_frames;
            if (length > in.available()) {
                s.truncated = true;
                break;
            }
        }
        int32_t report = 0;
        if (!decode(&report, in.at(), out.data())) break;
        const uint32_t consumed = static_cast<uint32_t>(report) & 0xFFFF;
        if (consumed == 0) break;  // a frame that takes nothing would be decoded forever
        if (consumed > in.available()) s.truncated = true;
        in.skip(std::min<size_t>(consumed, in.available()));
        ++s.frames;
        const uint32_t produced = std::min(static_cast<uint32_t>(report) >> 16, room);
        s.pcm_bytes += produced;
        if (sink.write && !sink.write(out.data(), produced)) {
            error = "write";
            return false;
        }
    }
    s.frame_bytes = in.position() - start;
    // A dropped cut frame is the stream's damage, not bytes that are no frame.
    if (s.truncated && rule.lbr) in.skip(in.available());
    // What follows the last frame is not decoded: count it without keeping it, tags apart.
    const uint64_t tags = rule.tags_may_follow ? trailing_tag_bytes(in) : 0;
    while (!in.at_end()) {
        s.undecoded_bytes += in.available();
        in.skip(in.available());
        if (!in.fill()) {
            error = std::string("cannot read the input: ") + std::strerror(errno);
            return false;
        }
    }
    s.undecoded_bytes -= std::min(tags, s.undecoded_bytes);
    return true;
}

}  // namespace

std::optional<DecodedStream> decode_sound_stream(StreamInput input, const std::string &name, const PcmSink &sink,
                                                 std::string &error, std::string_view already_read) {
    InputWindow in(input, already_read);
    if (!in.fill()) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Tags in front of MPEG frames may outgrow the window: they are passed by their sizes.
    for (uint32_t tag; in.available() >= 10 && (tag = mpeg_stream::id3v2_tag_bytes(in.at())) > 0;) {
        if (!in.skip_to(in.position() + tag)) {
            error = name + " holds a tag and no MPEG audio stream";
            return std::nullopt;
        }
    }
    const size_t head = in.available();
    const uint64_t head_position = in.position();

    // The file's kind and layout are told by its first bytes.
    SoundFile file = SoundFile::open_memory(in.at(), static_cast<uint32_t>(head));
    const std::optional<uint16_t> type = detect_file_type(file);
    DecodedStream s;
    const DecodeSettings full_rate{0, 2, 0};
    if (type == FILE_LBR) {
        LbrLayout layout;
        if (check_lbr(file, &layout) != STATUS_OK) {
            error = "cannot read the LBR header of " + name;
            return std::nullopt;
        }
        const qsadlbr::StreamDecoderPtr decoder(qsadlbr::stream_decoder_create());
        if (qsadlbr::stream_decoder_prepare_for_file(decoder.get(), layout.header.data(),
                                                     static_cast<int16_t>(layout.header_length), &s.output,
                                                     full_rate) < 0) {
            error = name + ": the LBR decoder refuses its header";
            return std::nullopt;
        }
        s.kind = "LBR";
        s.layout = lbr_layout_name(in.at()[0]);
        const LbrTagBlock tag = lbr_read_tag_block(layout.header.data() + LBR_TAG_BLOCK_BYTES);
        s.stream_channels = tag.channels;
        s.stream_rate = tag.rate;
        s.nominal_bit_rate = lbr_bit_rate(tag.frame_length);
        if (!sink.start(s)) {
            error = "write";
            return std::nullopt;
        }
        in.skip(std::min<size_t>(layout.frames_start, head));
        const auto decode = [&decoder](int32_t *report, const uint8_t *frame, void *output) {
            return qsadlbr::stream_decoder_decode(decoder.get(), report, frame, output);
        };
        if (!walk(in, kLbrFrameRoom, s, sink, error, decode, {.lbr = true})) return std::nullopt;
        s.seconds = s.frames * double{LBR_FRAME_SAMPLES} / LBR_SAMPLE_RATE;
        return s;
    }
    if (type == FILE_MPEG) {
        // The frames between the tags encoders put in front and behind. A file says where its
        // trailing tags start; a pipe's leading tags are skipped within the first window.
        const std::optional<uint32_t> size = input.size_when_whole(head_position + head);
        const bool sized = size.has_value();
        const auto read_at = [&input](uint32_t offset, uint8_t *into, uint32_t count) {
            return input.read_at(offset, into, count);
        };
        std::optional<mpeg_stream::StreamBounds> bounds =
            sized ? mpeg_stream::locate_stream(read_at, 0, *size)
                  : mpeg_stream::locate_stream(in.at(), static_cast<uint32_t>(head));
        if (bounds && !sized) bounds->first_frame += static_cast<uint32_t>(head_position);
        if (!bounds || !in.skip_to(bounds->first_frame)) {
            error = name + ": not an MPEG audio Layer II stream the decoder can play";
            return std::nullopt;
        }
        if (sized) in.set_limit(bounds->end);
        std::vector<uint8_t> header(in.at(), in.at() + std::min(in.available(), kMpegExamined));
        const qsadmpg::StreamDecoderPtr decoder(qsadmpg::stream_decoder_create());
        if (qsadmpg::stream_decoder_prepare_for_file(decoder.get(), header.data(), static_cast<int16_t>(header.size()),
                                                     &s.output, full_rate) < 0) {
            error = name + ": not an MPEG audio Layer II stream the decoder can play";
            return std::nullopt;
        }
        const uint8_t *bytes = in.at();
        FrameHeaderInfo info;
        qsadmpg::GETHEADINFO(&info, bytes);
        // The sampling rate does not depend on the bit rate, which the frame
        // walk's parser wants stated (free format states none).
        uint8_t stated[4] = {bytes[0], bytes[1], static_cast<uint8_t>(bytes[2] | (info.bitrate_index ? 0 : 0x10)),
                             bytes[3]};
        const std::optional<MpegHeader> parsed = parse_mpeg_header(stated);
        if (!parsed) {
            error = name + ": not an MPEG audio Layer II stream the decoder can play";
            return std::nullopt;
        }
        s.kind = "MPEG";
        s.layout = info.bitrate_index == 0 ? "Layer II, free format" : "Layer II";
        s.stream_rate = parsed->sampling_rate;
        s.stream_channels = info.mode == 3 ? 1 : 2;
        if (!sink.start(s)) {
            error = "write";
            return std::nullopt;
        }
        const auto decode = [&decoder](int32_t *report, const uint8_t *frame, void *output) {
            return qsadmpg::stream_decoder_decode(decoder.get(), report, frame, output);
        };
        if (!walk(in, kMpegFrameRoom, s, sink, error, decode, {.tags_may_follow = !sized})) return std::nullopt;
        s.seconds = s.frames * 1152.0 / s.stream_rate;
        if (s.seconds > 0)
            s.nominal_bit_rate = static_cast<uint32_t>(static_cast<double>(s.frame_bytes) * 8 / s.seconds + 0.5);
        return s;
    }
    error = name + (type == FILE_WAV ? " is a WAV file: nothing to decode"
                                     : " is neither an LBR recording nor an MPEG audio stream");
    return std::nullopt;
}

}  // namespace hl::engine
