// The file formats the engine writes and reads: the LBR recording file, the RIFF WAVE file
// and the MPEG audio frame walk; type detection; saving a finished recording.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/lbr_format.h"
#include "common/mpeg_stream.h"
#include "common/records.h"
#include "common/status.h"
#include "common/wav_header.h"
#include "engine/sound_file.h"

namespace hl::engine {

inline constexpr uint32_t kCopyPiece = 8000;  // bytes per read or write of a copy

// LBR recording file: a 32-byte header block that reads as an empty frame, then frames. The
// values are common/lbr_format.h's.
inline constexpr uint32_t kLbrHeaderSize = LBR_HEADER_BYTES;
inline constexpr uint32_t kLbrLongHeaderSize = LBR_LONG_HEADER_BYTES;
inline constexpr uint32_t kLbrFrameSamples = LBR_FRAME_SAMPLES;
inline constexpr uint32_t kLbrFramePcmBytes = LBR_FRAME_SAMPLES * 2;
inline constexpr uint32_t kLbrFrameMs = LBR_FRAME_MS;
std::array<uint8_t, kLbrHeaderSize> lbr_header_block(uint16_t kbps);

// RIFF WAVE file of a recorder: 44 bytes of header, its two sizes patched at the end. The
// values are common/wav_header.h's.
inline constexpr uint32_t kWavHeaderSize = hl::kWavHeaderBytes;
inline constexpr uint32_t kWavRiffSizeOffset = hl::kWavRiffSizeOffset;
inline constexpr uint32_t kWavDataSizeOffset = hl::kWavDataSizeOffset;
std::array<uint8_t, kWavHeaderSize> wav_header(const PcmWaveFormat &format);
// Fills in both sizes from the file's end. 0 or STATUS_WRITE_FAILED.
Status patch_wav_sizes(SoundFile &file, uint32_t riff_size_position, uint32_t data_size_position);

struct WavLayout {
    PcmWaveFormat format{};
    uint32_t data_size = 0;
    uint32_t data_start = 0;
};
// From the start of the file. 0, STATUS_INVALID_HEADER or STATUS_READ_FAILED.
Status check_riff(SoundFile &file, WavLayout *layout);

struct LbrLayout {
    std::array<uint8_t, kLbrLongHeaderSize> header{};  // as the decoder wants it
    uint16_t header_length = 0;                        // 32 or 255
    uint32_t frames_start = 0;
};
// From the start of the file. 0, STATUS_INVALID_HEADER or STATUS_READ_FAILED.
Status check_lbr(SoundFile &file, LbrLayout *layout);

// An MPEG audio frame header of Layer I or II with a usable frame length.
using MpegHeader = hl::mpeg_stream::FrameHeader;
inline std::optional<MpegHeader> parse_mpeg_header(const uint8_t *bytes) {
    return hl::mpeg_stream::parse_frame_header(bytes);
}

struct MpegLayout {
    std::array<uint8_t, 4> first_header{};
    uint32_t data_start = 0;  // the first frame, past an ID3v2 tag and junk
    uint32_t data_end = 0;    // where the ID3v1 or APE tags at the end start
};
// The frames from the current position, which it returns to: a sync right after the
// leading tags, or a chain of frames after junk. 0, STATUS_INVALID_HEADER or
// STATUS_READ_FAILED.
Status check_mpeg(SoundFile &file, MpegLayout *layout);

// The FILE_* code of what the source holds, each check from offset 0, RIFF before LBR before
// MPEG; nullopt when it is none of them.
std::optional<uint16_t> detect_file_type(SoundFile &file);

// A source by its locator kind: 0 a file name, 1 a memory image; otherwise not open.
SoundFile open_source_file(const MediaLocator &source);

// Copies a finished recording. The target changes only when the copy is complete (a
// symlink is written through, the target keeps its mode); a target that cannot be
// replaced, such as a directory or a file the user may not write, gives 9. 0, 9, 8, 11 or 5.
Status copy_recording_to_file(const std::string &recording, const std::string &target, uint32_t *bytes_copied);
// Copies a finished recording into a locked global memory block the caller frees.
// 0, 8, 11 or 5; on failure nothing is allocated.
Status copy_recording_to_memory(const std::string &recording, void **block, uint32_t *size);

}  // namespace hl::engine
