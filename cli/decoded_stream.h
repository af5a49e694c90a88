// An LBR recording or an MPEG Layer II stream decoded through the decoder
// libraries, frame by frame as the players walk it; shared by `decode` and `info`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "decoder/qsadlbr.h"
#include "decoder/qsadmpg.h"
#include "common/mpeg_stream.h"
#include "engine/recording_files.h"

namespace hl::cli {

struct DecodedStream {
    const char *kind = "";    // "LBR" or "MPEG"
    const char *layout = "";  // where the frames start and how the stream announces itself
    uint32_t frames = 0;
    uint32_t frame_bytes = 0;     // bytes of all frames
    uint32_t stream_rate = 0;     // Hz, as coded
    uint16_t stream_channels = 0;
    uint32_t nominal_bit_rate = 0;  // bit/s; 0 when the stream does not state one
    double seconds = 0;
    PcmWaveFormat output{};         // of the decoded PCM
    std::vector<uint8_t> pcm;
    bool truncated = false;         // the last frame runs past the end of the file
    uint32_t undecoded_bytes = 0;   // from the first byte that is no frame to the end
};

namespace decoded_stream_detail {

// Frames are handed over whole: a cut last frame reads zeros, never past the buffer.
constexpr size_t kReadSlack = 8192;
constexpr size_t kMpegExamined = 10000;
constexpr uint32_t kMpegFrameRoom = 4608;
constexpr uint32_t kLbrFrameRoom = 768;

inline void ensure_device_free_probe() {
    // Decoding to a file needs no sound card: the in-process device accepts
    // every format, so the output keeps the stream's own rate and channels.
    setenv("HARBORLARK_AUDIO", "virtual", 0);
}

inline const char *lbr_layout_name(uint8_t first) {
    if (first == engine::kLbrHeaderSize) return "32-byte header block";
    if (first == 'Z') return "16-byte tag block";
    return "255-byte header block";
}

template <typename Decode>
void walk(std::vector<uint8_t> &bytes, size_t start, size_t end, uint32_t room, bool keep_pcm, DecodedStream &s,
          Decode decode) {
    std::vector<uint8_t> out(room);
    size_t pos = start;
    while (pos < end) {
        int32_t report = 0;
        if (!decode(&report, bytes.data() + pos, out.data())) break;
        const uint32_t consumed = static_cast<uint32_t>(report) & 0xFFFF;
        if (pos + consumed > end) s.truncated = true;
        pos += consumed;
        ++s.frames;
        if (keep_pcm) s.pcm.insert(s.pcm.end(), out.begin(), out.begin() + (static_cast<uint32_t>(report) >> 16));
    }
    s.frame_bytes = static_cast<uint32_t>((pos < end ? pos : end) - start);
    s.undecoded_bytes = static_cast<uint32_t>(pos < end ? end - pos : 0);
}

}  // namespace decoded_stream_detail

// Decodes the file at `path`; nullopt with `error` set when it is no LBR or
// MPEG Layer II stream or cannot be read. With `keep_pcm` false only the
// description is filled.
inline std::optional<DecodedStream> decode_sound_file(const std::string &path, bool keep_pcm, std::string &error) {
    using namespace decoded_stream_detail;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t size = bytes.size();
    if (size > 0x7FFFFFFF) {
        error = path + " is too large";
        return std::nullopt;
    }
    bytes.resize(size + kReadSlack, 0);
    ensure_device_free_probe();

    engine::SoundFile file = engine::SoundFile::open_memory(bytes.data(), static_cast<uint32_t>(size));
    const std::optional<uint16_t> type = engine::detect_file_type(file);
    DecodedStream s;
    const DecodeSettings full_rate{0, 2, 0};
    if (type == FILE_LBR) {
        engine::LbrLayout layout;
        if (engine::check_lbr(file, &layout) != STATUS_OK) {
            error = "cannot read the LBR header of " + path;
            return std::nullopt;
        }
        if (qsadlbr::PREPSYNCSOUND(layout.header.data(), static_cast<int16_t>(layout.header_length), &s.output,
                                   full_rate) < 0) {
            error = path + ": the LBR decoder refuses its header";
            return std::nullopt;
        }
        s.kind = "LBR";
        s.layout = lbr_layout_name(bytes[0]);
        const uint8_t *tag = layout.header.data() + 16;
        s.stream_channels = static_cast<uint16_t>(tag[6] | tag[7] << 8);
        s.stream_rate = static_cast<uint32_t>(tag[8] | tag[9] << 8 | tag[10] << 16 | tag[11] << 24);
        s.nominal_bit_rate = static_cast<uint32_t>(tag[12] | tag[13] << 8) * 8000 / 48;
        walk(bytes, layout.frames_start, size, kLbrFrameRoom, keep_pcm, s, qsadlbr::DECODEANAUDIOFRAME);
        s.seconds = s.frames * engine::kLbrFrameSamples / 8000.0;
        return s;
    }
    if (type == FILE_MPEG) {
        // The frames between the tags encoders put in front and behind.
        const std::optional<mpeg_stream::StreamBounds> bounds =
            mpeg_stream::locate_stream(bytes.data(), static_cast<uint32_t>(size));
        if (!bounds) {
            error = path + ": not an MPEG audio Layer II stream the decoder can play";
            return std::nullopt;
        }
        // A last frame cut short reads zeros, as in a file without the tags.
        std::fill(bytes.begin() + bounds->end, bytes.end(), 0);
        const uint8_t *first = bytes.data() + bounds->first_frame;
        std::vector<uint8_t> header(first, first + std::min<size_t>(bounds->end - bounds->first_frame, kMpegExamined));
        if (qsadmpg::PREPSYNCSOUND(header.data(), static_cast<int16_t>(header.size()), &s.output, full_rate) < 0) {
            error = path + ": not an MPEG audio Layer II stream the decoder can play";
            return std::nullopt;
        }
        FrameHeaderInfo info;
        qsadmpg::GETHEADINFO(&info, first);
        // The sampling rate does not depend on the bit rate, which the frame
        // walk's parser wants stated (free format states none).
        uint8_t stated[4] = {first[0], first[1], static_cast<uint8_t>(first[2] | (info.bitrate_index ? 0 : 0x10)),
                             first[3]};
        const std::optional<engine::MpegHeader> parsed = engine::parse_mpeg_header(stated);
        if (!parsed) {
            error = path + ": not an MPEG audio Layer II stream the decoder can play";
            return std::nullopt;
        }
        s.kind = "MPEG";
        s.layout = info.bitrate_index == 0 ? "Layer II, free format" : "Layer II";
        s.stream_rate = parsed->sampling_rate;
        s.stream_channels = info.mode == 3 ? 1 : 2;
        walk(bytes, bounds->first_frame, bounds->end, kMpegFrameRoom, keep_pcm, s, qsadmpg::DECODEANAUDIOFRAME);
        s.seconds = s.frames * 1152.0 / s.stream_rate;
        if (s.seconds > 0) s.nominal_bit_rate = static_cast<uint32_t>(s.frame_bytes * 8 / s.seconds + 0.5);
        return s;
    }
    error = path + (type == FILE_WAV ? " is a WAV file: nothing to decode" : " is neither an LBR recording nor an MPEG audio stream");
    return std::nullopt;
}

}  // namespace hl::cli
