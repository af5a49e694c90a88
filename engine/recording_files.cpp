#include "engine/recording_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/lbr_format.h"
#include "platform/memory.h"

namespace hl::engine {

namespace {

void put16(uint8_t *at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v));
    put16(at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::array<uint8_t, kLbrHeaderSize> lbr_header_block(uint16_t kbps) {
    std::array<uint8_t, kLbrHeaderSize> block{};
    lbr_file_header(block.data(), kbps);
    return block;
}

std::array<uint8_t, kWavHeaderSize> wav_header(const PcmWaveFormat &format) {
    std::array<uint8_t, kWavHeaderSize> header{};
    std::memcpy(&header[0], "RIFF", 4);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    put32(&header[16], sizeof(PcmWaveFormat));
    std::memcpy(&header[20], &format, sizeof(PcmWaveFormat));
    std::memcpy(&header[36], "data", 4);
    return header;
}

Status patch_wav_sizes(SoundFile &file, uint32_t riff_size_position, uint32_t data_size_position) {
    int32_t end = file.seek(0, SEEK_END);
    if (end < 0) return STATUS_WRITE_FAILED;
    uint8_t data_size[4], riff_size[4];
    uint32_t data = static_cast<uint32_t>(end) - data_size_position - 4;
    put32(data_size, data);
    put32(riff_size, data + 36);
    if (file.seek(static_cast<int32_t>(riff_size_position), SEEK_SET) < 0 || !file.write(riff_size, 4) ||
        file.seek(static_cast<int32_t>(data_size_position), SEEK_SET) < 0 || !file.write(data_size, 4))
        return STATUS_WRITE_FAILED;
    return STATUS_OK;
}

Status check_riff(SoundFile &file, WavLayout *layout) {
    if (file.seek(0, SEEK_SET) != 0) return STATUS_READ_FAILED;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file.handle(), &riff, nullptr, MMIO_FINDRIFF) != 0) return STATUS_INVALID_HEADER;
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file.handle(), &chunk, &riff, MMIO_FINDCHUNK) != 0) return STATUS_INVALID_HEADER;
    // A short format chunk would leave the record half read.
    if (chunk.cksize < sizeof(PcmWaveFormat)) return STATUS_INVALID_HEADER;
    PcmWaveFormat format{};
    if (file.read(&format, sizeof format) != static_cast<int32_t>(sizeof format)) return STATUS_READ_FAILED;
    // Play time and seeking divide by these.
    if (format.block_align == 0 || format.avg_bytes_per_sec == 0) return STATUS_INVALID_HEADER;
    if (mmioAscend(file.handle(), &chunk, 0) != 0) return STATUS_INVALID_HEADER;
    chunk = MMCKINFO{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file.handle(), &chunk, &riff, MMIO_FINDCHUNK) != 0) return STATUS_INVALID_HEADER;
    layout->format = format;
    layout->data_size = chunk.cksize;
    layout->data_start = chunk.dwDataOffset;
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
        if (file.read(h + kLbrHeaderSize, kLbrLongHeaderSize - kLbrHeaderSize) < 0) return STATUS_READ_FAILED;
        found.header_length = kLbrLongHeaderSize;
    } else {
        found.header_length = kLbrHeaderSize;
    }
    found.frames_start = info.frames_offset;
    *layout = found;
    return STATUS_OK;
}

uint32_t MpegHeader::frame_length() const {
    uint32_t length = (layer == 1 ? 48 : 144) * bit_rate / sampling_rate;
    return padded ? length + padding_slot() : length;
}

MpegHeader MpegHeader::with_padding(bool padding) const {
    MpegHeader other = *this;
    other.padded = padding;
    return other;
}

std::optional<MpegHeader> parse_mpeg_header(const uint8_t *b) {
    static constexpr uint16_t kLayer2[2][16] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}};
    static constexpr uint16_t kLayer1[2][16] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}};
    static constexpr uint32_t kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    if (!has_mpeg_sync(b)) return std::nullopt;
    int id = (b[1] >> 3) & 1;
    int layer_bits = (b[1] >> 1) & 3;  // 3 Layer I, 2 Layer II
    int bit_rate_index = b[2] >> 4;
    int rate_index = (b[2] >> 2) & 3;
    if (layer_bits < 2 || bit_rate_index == 0 || bit_rate_index == 15 || rate_index == 3) return std::nullopt;
    MpegHeader header;
    header.mpeg1 = id == 1;
    header.layer = layer_bits == 3 ? 1 : 2;
    header.bit_rate = 1000u * (header.layer == 1 ? kLayer1 : kLayer2)[id][bit_rate_index];
    header.sampling_rate = kRates[id][rate_index];
    header.padded = (b[2] >> 1) & 1;
    return header;
}

Status check_mpeg(SoundFile &file, std::array<uint8_t, 4> *first_header) {
    int32_t here = file.position();
    if (here < 0) return STATUS_READ_FAILED;
    std::array<uint8_t, 4> bytes{};
    int32_t got = file.read(bytes.data(), 4);
    if (got < 0 || file.seek(here, SEEK_SET) != here) return STATUS_READ_FAILED;
    if (got < 4 || !has_mpeg_sync(bytes.data())) return STATUS_INVALID_HEADER;
    *first_header = bytes;
    return STATUS_OK;
}

std::optional<uint16_t> detect_file_type(SoundFile &file) {
    WavLayout wav;
    if (check_riff(file, &wav) == STATUS_OK) return FILE_WAV;
    LbrLayout lbr;
    if (check_lbr(file, &lbr) == STATUS_OK) return FILE_LBR;
    std::array<uint8_t, 4> header;
    if (file.seek(0, SEEK_SET) == 0 && check_mpeg(file, &header) == STATUS_OK) return FILE_MPEG;
    return std::nullopt;
}

SoundFile open_source_file(const MediaLocator &source) {
    if (source.data == nullptr) return SoundFile();
    switch (source.kind) {
    case 0: return SoundFile::open_read(static_cast<const char *>(source.data));
    case 1: return SoundFile::open_memory(source.data, source.size);
    default: return SoundFile();
    }
}

namespace {

// An exclusive new file in the target's directory; -1 when none can be made.
int create_sibling(const std::string &target, std::string *name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target + ".part" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, const uint8_t *data, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Status copy_recording_to_file(const std::string &recording, const std::string &target,
                              uint32_t *bytes_copied) {
    std::string part;
    int fd = create_sibling(target, &part);
    if (fd < 0) return STATUS_OPEN_OUTPUT_FAILED;
    auto abandon = [&](Status status) {
        ::close(fd);
        ::unlink(part.c_str());
        return status;
    };
    SoundFile from = SoundFile::open_read(recording);
    if (!from.is_open()) return abandon(STATUS_OPEN_INPUT_FAILED);
    std::vector<uint8_t> piece;
    try {
        piece.resize(kCopyPiece);
    } catch (const std::bad_alloc &) {
        return abandon(STATUS_NO_MEMORY);
    }
    uint32_t copied = 0;
    for (;;) {
        int32_t got = from.read(piece.data(), kCopyPiece);
        if (got < 0 || (got > 0 && !write_all(fd, piece.data(), static_cast<size_t>(got))))
            return abandon(STATUS_FAILED);
        if (got == 0) break;
        copied += static_cast<uint32_t>(got);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(part.c_str());
        return STATUS_FAILED;
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        ::unlink(part.c_str());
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
