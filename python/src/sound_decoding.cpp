#include "python/src/sound_decoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "common/lbr_format.h"
#include "common/mpeg_stream.h"
#include "decoder/qsadmpg.h"
#include "python/src/errors.h"
#include "python/src/lbr_stream.h"

namespace hl::python {

namespace {

// What the tool looks at to tell the kind of a stream, and how much of an MPEG stream's start
// it shows the decoder.
constexpr size_t kDetectionWindow = 65536;
constexpr size_t kMpegExamined = 10000;
constexpr size_t kMpegFrameRoom = 4608;
// A cut last frame is decoded as if zeros followed it, never read past the input.
constexpr size_t kReadSlack = 8192;

const char *lbr_layout_name(uint8_t first) {
    if (first == LBR_HEADER_BYTES) return "32-byte header block";
    if (first == 'Z') return "16-byte tag block";
    return "255-byte header block";
}

bool starts_as_wav(const uint8_t *data, size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}

void decode_lbr(const uint8_t *data, size_t size, const LbrTagBlock &tag, bool want_pcm, DecodedSound &s) {
    s.kind = "LBR";
    s.layout = lbr_layout_name(data[0]);
    s.stream_channels = tag.channels;
    s.stream_rate = tag.rate;
    s.bit_rate = lbr_bit_rate(tag.frame_length);
    s.rate = LBR_SAMPLE_RATE;
    s.channels = 1;
    if (want_pcm) s.pcm.reserve(size / tag.frame_length * LBR_FRAME_SAMPLES);
    LbrStreamDecoder decoder(want_pcm);
    decoder.decode(data, size, s.pcm);
    decoder.flush(s.pcm);
    s.frames = decoder.frames();
    s.truncated = decoder.truncated();
    s.seconds = s.frames * LBR_FRAME_SAMPLES / static_cast<double>(LBR_SAMPLE_RATE);
}

void decode_mpeg(const uint8_t *data, size_t size, const std::string &name, bool want_pcm, DecodedSound &s) {
    const std::string refused = name + ": not an MPEG audio Layer II stream the decoder can play";
    if (size > UINT32_MAX) throw FormatError(refused);
    const std::optional<mpeg_stream::StreamBounds> bounds =
        mpeg_stream::locate_stream(data, static_cast<uint32_t>(size));
    if (!bounds) throw FormatError(refused);
    // The frames, then zeros for the decoder to read past a cut last frame.
    std::vector<uint8_t> frames(data + bounds->first_frame, data + bounds->end);
    const size_t end = frames.size();
    frames.resize(end + kReadSlack, 0);
    std::vector<uint8_t> header(frames.begin(), frames.begin() + static_cast<long>(std::min(end, kMpegExamined)));

    const qsadmpg::StreamDecoderPtr decoder(qsadmpg::stream_decoder_create());
    if (!decoder) throw std::bad_alloc();
    PcmWaveFormat output{};
    const DecodeSettings full_rate{0, 2, 0};
    if (header.empty() || qsadmpg::stream_decoder_prepare(decoder.get(), header.data(),
                                                          static_cast<int16_t>(header.size()), &output, full_rate) < 0)
        throw FormatError(refused);
    FrameHeaderInfo head;
    qsadmpg::GETHEADINFO(&head, frames.data());
    // The sampling rate does not depend on the bit rate, which the header parser wants
    // stated (free format states none).
    const uint8_t stated[4] = {frames[0], frames[1], static_cast<uint8_t>(frames[2] | (head.bitrate_index ? 0 : 0x10)),
                               frames[3]};
    const std::optional<mpeg_stream::FrameHeader> parsed = mpeg_stream::parse_frame_header(stated);
    if (!parsed) throw FormatError(refused);
    s.kind = "MPEG";
    s.layout = head.bitrate_index == 0 ? "Layer II, free format" : "Layer II";
    s.stream_rate = parsed->sampling_rate;
    s.stream_channels = head.mode == 3 ? 1 : 2;
    s.rate = output.samples_per_sec;
    s.channels = output.channels;

    std::vector<int16_t> pcm(kMpegFrameRoom / 2);
    size_t at = 0;
    while (at < end) {
        int32_t report = 0;
        if (!qsadmpg::stream_decoder_decode(decoder.get(), &report, frames.data() + at, pcm.data())) break;
        const size_t consumed = static_cast<uint32_t>(report) & 0xFFFF;
        if (consumed > end - at) s.truncated = true;
        at += std::min(consumed, end - at);
        ++s.frames;
        const size_t produced = std::min<size_t>(static_cast<uint32_t>(report) >> 16, kMpegFrameRoom);
        if (want_pcm) s.pcm.insert(s.pcm.end(), pcm.begin(), pcm.begin() + static_cast<long>(produced / 2));
    }
    s.undecoded_bytes = end - at;
    s.seconds = s.frames * 1152.0 / s.stream_rate;
    if (s.seconds > 0) s.bit_rate = static_cast<uint32_t>(static_cast<double>(at) * 8 / s.seconds + 0.5);
}

}  // namespace

DecodedSound decode_sound(const uint8_t *data, size_t size, const std::string &name, bool want_pcm) {
    // Tags in front of MPEG frames are passed by their sizes before the kind is told.
    size_t at = 0;
    for (uint32_t tag; size - at >= 10 && (tag = mpeg_stream::id3v2_tag_bytes(data + at)) > 0; at += tag) {
        if (tag > size - at) throw FormatError(name + " holds a tag and no MPEG audio stream");
    }
    const uint8_t *head = data + at;
    const size_t head_size = std::min(size - at, kDetectionWindow);
    DecodedSound s;
    if (starts_as_wav(head, head_size)) throw FormatError(name + " is a WAV file: nothing to decode");
    LbrFileInfo info;
    LbrTagBlock tag;
    switch (probe_lbr_header(head, head_size, info, tag)) {
    case LbrHeader::refused: throw FormatError(name + ": the LBR decoder refuses its header");
    case LbrHeader::accepted: decode_lbr(head, size - at, tag, want_pcm, s); return s;
    case LbrHeader::none: break;
    }
    if (head_size > 0 && mpeg_stream::locate_stream(head, static_cast<uint32_t>(head_size))) {
        decode_mpeg(data, size, name, want_pcm, s);
        return s;
    }
    throw FormatError(name + " is neither an LBR recording nor an MPEG audio stream");
}

}  // namespace hl::python
