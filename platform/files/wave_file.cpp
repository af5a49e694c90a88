#include "platform/wave_file.h"

#include <cstdint>
#include <cstdio>

#include "common/byte_order.h"

namespace hl::platform {
namespace {

// Whether the bytes at `at` begin a chunk: a printable id and a size that fits.
bool chunk_follows(HMMIO file, DWORD at, DWORD form_end) {
    if (form_end - at < 8 || mmioSeek(file, static_cast<LONG>(at), SEEK_SET) != static_cast<LONG>(at)) return false;
    unsigned char head[8];
    if (mmioRead(file, head, 8) != 8) return false;
    for (int i = 0; i < 4; ++i)
        if (head[i] < 0x20 || head[i] > 0x7E) return false;
    const uint32_t size = hl_read_le32(head + 4);
    return size <= form_end - at - 8;
}

}  // namespace

WaveCheck read_wave_layout(HMMIO file, WaveLayout &layout) {
    if (mmioSeek(file, 0, SEEK_SET) != 0) return WaveCheck::read_failed;
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != 0) return WaveCheck::not_wave;
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != 0) return WaveCheck::not_wave;
    // A short format chunk would leave the record half read, or read from the next chunk.
    if (chunk.cksize < sizeof(PcmWaveFormat)) return WaveCheck::not_wave;
    WaveLayout found;
    found.format_position = chunk.dwDataOffset;
    if (mmioRead(file, &found.format, sizeof found.format) != static_cast<LONG>(sizeof found.format))
        return WaveCheck::read_failed;
    if (mmioAscend(file, &chunk, 0) != 0) return WaveCheck::not_wave;
    chunk = MMCKINFO{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != 0) return WaveCheck::not_wave;
    found.data_position = chunk.dwDataOffset;
    found.data_size = chunk.cksize;
    const DWORD form_end = riff.dwDataOffset + riff.cksize;
    if (found.data_size == 0 && found.data_position < form_end && !chunk_follows(file, found.data_position, form_end))
        found.data_size = form_end - found.data_position;
    // Data that runs to the end of the form may have been cut inside a sample frame.
    const DWORD align = found.format.block_align;
    if (align > 1 && found.data_position + found.data_size == form_end) found.data_size -= found.data_size % align;
    if (mmioSeek(file, static_cast<LONG>(found.data_position), SEEK_SET) != static_cast<LONG>(found.data_position))
        return WaveCheck::read_failed;
    layout = found;
    return WaveCheck::wave;
}

}  // namespace hl::platform
