// The file formats the engine writes and reads: the LBR recording file, the RIFF WAVE file
// and the MPEG audio frame walk; type detection; saving a finished recording.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/records.h"
#include "common/status.h"
#include "engine/sound_file.h"

namespace hl::engine {

inline constexpr uint32_t kCopyPiece = 8000;  // bytes per read or write of a copy

// LBR recording file: a 32-byte header block that reads as an empty frame, then frames.
inline constexpr uint32_t kLbrHeaderSize = 32;
inline constexpr uint32_t kLbrLongHeaderSize = 255;
inline constexpr uint32_t kLbrFrameSamples = 384;
inline constexpr uint32_t kLbrFramePcmBytes = 768;
inline constexpr uint32_t kLbrFrameMs = 48;
std::array<uint8_t, kLbrHeaderSize> lbr_header_block(uint16_t kbps);

// RIFF WAVE file of a recorder: 44 bytes of header, its two sizes patched at the end.
inline constexpr uint32_t kWavHeaderSize = 44;
inline constexpr uint32_t kWavRiffSizeOffset = 4;
inline constexpr uint32_t kWavDataSizeOffset = 40;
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
    uint16_t header_length = 0;                         // 32 or 255
    uint32_t frames_start = 0;
};
// From the start of the file. 0, STATUS_INVALID_HEADER or STATUS_READ_FAILED.
Status check_lbr(SoundFile &file, LbrLayout *layout);

inline bool has_mpeg_sync(const uint8_t *bytes) { return bytes[0] == 0xFF && (bytes[1] & 0xF0) == 0xF0; }

// An MPEG audio frame header of Layer I or II with a usable frame length.
struct MpegHeader {
    bool mpeg1 = true;
    int layer = 2;  // 1 or 2
    uint32_t bit_rate = 0;       // bit/s
    uint32_t sampling_rate = 0;  // Hz
    bool padded = false;

    uint32_t samples_per_frame() const { return layer == 1 ? 384 : 1152; }
    uint32_t padding_slot() const { return layer == 1 ? 4 : 1; }
    uint32_t frame_length() const;  // with this header's padding
    // The same stream parameters with another header's padding bit.
    MpegHeader with_padding(bool padding) const;
};
// Checks sync, layer, bit-rate index 1..14 and sampling index; nullopt if any fails.
std::optional<MpegHeader> parse_mpeg_header(const uint8_t *bytes);
// Sync at the current position, which it returns to. 0, STATUS_INVALID_HEADER or
// STATUS_READ_FAILED; the four bytes go to first_header.
Status check_mpeg(SoundFile &file, std::array<uint8_t, 4> *first_header);

// The FILE_* code of what the source holds, each check from offset 0, RIFF before LBR before
// MPEG; nullopt when it is none of them.
std::optional<uint16_t> detect_file_type(SoundFile &file);

// A source by its locator kind: 0 a file name, 1 a memory image; otherwise not open.
SoundFile open_source_file(const MediaLocator &source);

// Copies a finished recording. The target changes only when the copy is complete (a
// symlink is written through, the target keeps its mode); a target that cannot be
// replaced, such as a directory or a file the user may not write, gives 9. 0, 9, 8, 11 or 5.
Status copy_recording_to_file(const std::string &recording, const std::string &target,
                              uint32_t *bytes_copied);
// Copies a finished recording into a locked global memory block the caller frees.
// 0, 8, 11 or 5; on failure nothing is allocated.
Status copy_recording_to_memory(const std::string &recording, void **block, uint32_t *size);

}  // namespace hl::engine
