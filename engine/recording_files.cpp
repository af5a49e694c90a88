#include "engine/recording_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/lbr_format.h"
#include "platform/memory.h"
#include "platform/replace_file.h"
#include "platform/wave_file.h"

namespace hl::engine {

std::array<uint8_t, kLbrHeaderSize> lbr_header_block(uint16_t kbps) {
    std::array<uint8_t, kLbrHeaderSize> block{};
    lbr_file_header(block.data(), kbps);
    return block;
}

// The sizes are patched once the data is complete.
std::array<uint8_t, kWavHeaderSize> wav_header(const PcmWaveFormat &format) { return hl::wav_header(format, 0, 0); }

Status patch_wav_sizes(SoundFile &file, uint32_t riff_size_position, uint32_t data_size_position) {
    int32_t end = file.seek(0, SEEK_END);
    if (end < 0) return STATUS_WRITE_FAILED;
    uint8_t data_size[4], riff_size[4];
    uint32_t data = static_cast<uint32_t>(end) - data_size_position - 4;
    hl_write_le32(data_size, data);
    hl_write_le32(riff_size, data + 36);
    if (file.seek(static_cast<int32_t>(riff_size_position), SEEK_SET) < 0 || !file.write(riff_size, 4) ||
        file.seek(static_cast<int32_t>(data_size_position), SEEK_SET) < 0 || !file.write(data_size, 4))
        return STATUS_WRITE_FAILED;
    return STATUS_OK;
}

Status check_riff(SoundFile &file, WavLayout *layout) {
    platform::WaveLayout wave;
    switch (platform::read_wave_layout(file.handle(), wave)) {
    case platform::WaveCheck::not_wave: return STATUS_INVALID_HEADER;
    case platform::WaveCheck::read_failed: return STATUS_READ_FAILED;
    case platform::WaveCheck::wave: break;
    }
    // Play time and seeking divide by these.
    if (wave.format.block_align == 0 || wave.format.avg_bytes_per_sec == 0) return STATUS_INVALID_HEADER;
    layout->format = wave.format;
    layout->data_size = wave.data_size;
    layout->data_start = wave.data_position;
    return STATUS_OK;
}

Status check_lbr(SoundFile &file, LbrLayout *layout) {
    LbrLayout found;
    uint8_t *h = found.header.data();
    if (file.seek(0, SEEK_SET) != 0) return STATUS_READ_FAILED;
    int32_t got = file.read(h, kLbrHeaderSize);
    if (got < 0) return STATUS_READ_FAILED;
    // Bytes a short file lacks stay zero, which no layout accepts in place of its tag.
    LbrFileInfo info;
    if (!lbr_file_probe(h, kLbrHeaderSize, &info)) return STATUS_INVALID_HEADER;
    if (info.frames_offset == LBR_TAG_BLOCK_BYTES) {
        // The decoder wants the 32-byte form: an empty frame, then the tag block.
        std::memmove(h + LBR_TAG_BLOCK_BYTES, h, LBR_TAG_BLOCK_BYTES);
        std::memset(h, 0, LBR_TAG_BLOCK_BYTES);
        h[0] = kLbrHeaderSize;
        found.header_length = kLbrHeaderSize;
    } else if (info.frames_offset == LBR_LONG_HEADER_BYTES) {
        // Reading goes on at offset 32, where the first read ended. A file that ends early leaves
        // zeros in the rest of the header, so only a negative result is an error.
        if (file.read(h + kLbrHeaderSize, kLbrLongHeaderSize - kLbrHeaderSize) < 0) return STATUS_READ_FAILED;
        found.header_length = kLbrLongHeaderSize;
    } else {
        found.header_length = kLbrHeaderSize;
    }
    // An offset in the file, not in the rebuilt header: the short form has its frames at
    // LBR_TAG_BLOCK_BYTES although header_length is 32.
    found.frames_start = info.frames_offset;
    *layout = found;
    return STATUS_OK;
}

Status check_mpeg(SoundFile &file, MpegLayout *layout) {
    const int32_t here = file.position();
    const int32_t size = file.size();
    if (here < 0 || size < 0) return STATUS_READ_FAILED;
    // Set by the reader below, so that a read error during the search is reported as such and not
    // as a missing stream.
    bool failed = false;
    const hl::mpeg_stream::ReadAt read = [&](uint32_t offset, uint8_t *into, uint32_t count) -> int64_t {
        const int32_t got = file.seek(static_cast<int32_t>(offset), SEEK_SET) == static_cast<int32_t>(offset)
                                ? file.read(into, count)
                                : -1;
        if (got < 0) failed = true;
        return got;
    };
    const std::optional<hl::mpeg_stream::StreamBounds> bounds =
        hl::mpeg_stream::locate_stream(read, static_cast<uint32_t>(here), static_cast<uint32_t>(size));
    // The search moves the position, so it is put back before the result is judged.
    if (file.seek(here, SEEK_SET) != here || failed) return STATUS_READ_FAILED;
    if (!bounds) return STATUS_INVALID_HEADER;
    MpegLayout found;
    found.data_start = bounds->first_frame;
    found.data_end = bounds->end;
    if (read(found.data_start, found.first_header.data(), 4) != 4 || file.seek(here, SEEK_SET) != here)
        return STATUS_READ_FAILED;
    *layout = found;
    return STATUS_OK;
}

std::optional<uint16_t> detect_file_type(SoundFile &file) {
    WavLayout wav;
    // A status other than STATUS_OK, a read error included, just moves on to the next format.
    if (check_riff(file, &wav) == STATUS_OK) return FILE_WAV;
    LbrLayout lbr;
    if (check_lbr(file, &lbr) == STATUS_OK) return FILE_LBR;
    MpegLayout mpeg;
    // check_mpeg starts at the current position, so it needs the rewind that check_lbr does for
    // itself.
    if (file.seek(0, SEEK_SET) == 0 && check_mpeg(file, &mpeg) == STATUS_OK) return FILE_MPEG;
    return std::nullopt;
}

SoundFile open_source_file(const MediaLocator &source) {
    if (source.data == nullptr) return SoundFile();
    switch (source.kind) {
    case 0: return SoundFile::open_read(static_cast<const char *>(source.data));
    // The file reads straight from the caller's block, which has to outlive it.
    case 1: return SoundFile::open_memory(source.data, source.size);
    default: return SoundFile();
    }
}

Status copy_recording_to_file(const std::string &recording, const std::string &target, uint32_t *bytes_copied) {
    std::error_code error;
    auto output = platform::FileReplacement::open(target, error);
    if (!output) {
        errno = error.value();
        return STATUS_OPEN_OUTPUT_FAILED;
    }
    SoundFile from = SoundFile::open_read(recording);
    if (!from.is_open()) return STATUS_OPEN_INPUT_FAILED;
    std::vector<uint8_t> piece;
    try {
        piece.resize(kCopyPiece);
    } catch (const std::bad_alloc &) {
        return STATUS_NO_MEMORY;
    }
    uint32_t copied = 0;
    for (;;) {
        int32_t got = from.read(piece.data(), kCopyPiece);
        if (got < 0 || (got > 0 && !output->write(piece.data(), static_cast<size_t>(got)))) return STATUS_FAILED;
        if (got == 0) break;
        copied += static_cast<uint32_t>(got);
    }
    if (!output->commit(error)) {
        errno = error.value();
        return STATUS_FAILED;
    }
    *bytes_copied = copied;
    return STATUS_OK;
}

Status copy_recording_to_memory(const std::string &recording, void **block, uint32_t *size) {
    SoundFile from = SoundFile::open_read(recording);
    if (!from.is_open()) return STATUS_OPEN_INPUT_FAILED;
    int32_t total = from.size();
    if (total < 0) return STATUS_FAILED;
    // On success the block stays locked, because the caller gets the pointer and not the handle.
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, static_cast<DWORD>(total));
    uint8_t *bytes = handle != 0 ? static_cast<uint8_t *>(GlobalLock(handle)) : nullptr;
    if (bytes == nullptr) {
        if (handle != 0) GlobalFree(handle);
        return STATUS_NO_MEMORY;
    }
    uint32_t done = 0;
    while (done < static_cast<uint32_t>(total)) {
        uint32_t want = std::min<uint32_t>(kCopyPiece, static_cast<uint32_t>(total) - done);
        int32_t got = from.read(bytes + done, want);
        // The block was sized from the file, so reaching the end early is a failure here, while
        // the copy to a file takes 0 as its normal end.
        if (got <= 0) {
            GlobalUnlock(handle);
            GlobalFree(handle);
            return STATUS_FAILED;
        }
        done += static_cast<uint32_t>(got);
    }
    *block = bytes;
    *size = done;
    return STATUS_OK;
}

}  // namespace hl::engine
