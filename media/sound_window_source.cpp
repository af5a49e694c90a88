#include "media/sound_window_source.h"

#include <algorithm>

#include <cstring>
#include <new>
#include <utility>

#include "common/lbr_format.h"
#include "media/hlmedia.h"
#include "platform/mmio.h"
#include "platform/wave_file.h"

namespace hl::media {
namespace {

// Writes to source only after both checks pass, so a rejected file reaches is_lbr with the fields
// untouched.
bool is_pcm_wav(HMMIO file, SoundSource &source) {
    hl::platform::WaveLayout wave;
    if (hl::platform::read_wave_layout(file, wave) != hl::platform::WaveCheck::wave) return false;
    if (wave.format.format_tag != WAVE_FORMAT_PCM) return false;
    source.format_code = FORMAT_PCM_WAV;
    source.format_position = wave.format_position;
    source.data_position = wave.data_position;
    source.data_size = wave.data_size;
    return true;
}

bool is_lbr(HMMIO file, SoundSource &source) {
    uint8_t head[LBR_PROBE_BYTES];
    if (mmioSeek(file, 0, SEEK_SET) != 0 || mmioRead(file, head, sizeof head) != sizeof head) return false;
    // The window's own rule: "ZUL " at 16 after any first byte, "QUOR" only in the
    // 32-byte header block.
    const uint8_t *tag = head + LBR_TAG_BLOCK_BYTES;
    const bool tagged = lbr_tag_is(tag, "ZUL ") || (lbr_tag_is(tag, "QUOR") && head[0] == LBR_HEADER_BYTES);
    const LONG size = mmioSeek(file, 0, SEEK_END);
    if (!tagged || size < 0) return false;
    // The header block stands in the stream as a frame its first byte measures; the sound is
    // the frames behind it, as every other decode of the file has it.
    const uint32_t header = std::max<uint32_t>(head[0], 1);
    if (static_cast<uint32_t>(size) < header) return false;
    source.format_code = FORMAT_LBR;
    source.format_position = 0;
    source.data_position = header;
    source.data_size = static_cast<uint32_t>(size) - header;
    return true;
}

}  // namespace

SoundSource::SoundSource(SoundSource &&other) noexcept { *this = std::move(other); }

SoundSource &SoundSource::operator=(SoundSource &&other) noexcept {
    if (this != &other) {
        close();
        // Taking the handle out of other keeps its destructor from closing the file now owned
        // here.
        file = std::exchange(other.file, 0);
        copy = std::move(other.copy);
        format_position = other.format_position;
        data_position = other.data_position;
        data_size = other.data_size;
        format_code = std::exchange(other.format_code, 0);
    }
    return *this;
}

SoundSource::~SoundSource() { close(); }

void SoundSource::close() {
    // The file goes before the copy, because a memory file still reads from that buffer.
    if (file) mmioClose(file, 0);
    file = 0;
    copy.reset();
    format_code = 0;
}

bool open_sound_source(const void *data, uint32_t size, uint32_t flags, SoundSource &source) {
    if (!data || !(flags & (HLSOUND_FILE_NAME | HLSOUND_MEMORY_IMAGE))) return false;
    // cchBuffer is a signed LONG; the limit also keeps size + 1 from wrapping.
    if (size > static_cast<uint32_t>(INT32_MAX)) return false;
    SoundSource opened;
    // One byte more than the caller's, so that a name without its zero still ends.
    opened.copy.reset(new (std::nothrow) uint8_t[size + 1]);
    if (!opened.copy) return false;
    std::memcpy(opened.copy.get(), data, size);
    opened.copy[size] = 0;
    if (flags & HLSOUND_MEMORY_IMAGE) {
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = reinterpret_cast<char *>(opened.copy.get());
        info.cchBuffer = static_cast<LONG>(size);
        opened.file = mmioOpen(nullptr, &info, MMIO_READ);
    } else {
        opened.file = mmioOpen(reinterpret_cast<const char *>(opened.copy.get()), nullptr, MMIO_READ);
    }
    if (!opened.file) return false;
    if (!is_pcm_wav(opened.file, opened) && !is_lbr(opened.file, opened)) return false;
    // Moving the unique_ptr does not move the bytes, so the address given in pchBuffer stays
    // valid.
    source = std::move(opened);
    return true;
}

}  // namespace hl::media
