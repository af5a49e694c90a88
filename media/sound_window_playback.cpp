#include "media/sound_window_playback.h"

#include <algorithm>
#include <new>

#include "decoder/qsadlbr.h"
#include "media/hlmedia.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/mmio.h"
#include "platform/trace.h"

namespace hl::media {
namespace {

// Bytes of output reserved for one decoded LBR frame; fill's room check and the buffer size in
// make_playback both depend on it.
constexpr uint32_t LBR_FRAME_OUTPUT = 768;
// Far above a second of any real format; refuses nonsense headers before allocating.
constexpr uint64_t MAX_BUFFER_SIZE = 4u << 20;
constexpr DecodeSettings SOUND_SETTINGS{1, 2, 0};

enum class Queued { yes, no_data, failed };

// Fills p with up to room bytes to play: the count, 0 at the end, -1 on a read error.
int32_t fill(SoundInfo &info, char *p, uint32_t room) {
    const SoundSource &source = info.source;
    const int64_t remaining = int64_t{source.data_position} + source.data_size - int64_t{info.read_position};
    if (remaining <= 0) return 0;
    if (source.format_code == FORMAT_PCM_WAV) {
        const LONG wanted = static_cast<LONG>(std::min<int64_t>(remaining, room));
        const LONG got = mmioRead(source.file, p, wanted);
        if (got < 0) return -1;
        info.read_position += static_cast<uint32_t>(got);
        return got;
    }
    uint32_t produced = 0;
    uint8_t frame[256];
    // Damage follows the rule of every file decode: a length byte of 0 is an empty frame of
    // one byte, and a last frame cut short is left out.
    while (produced + LBR_FRAME_OUTPUT <= room) {
        if (mmioRead(source.file, frame, 1) != 1) break;
        if (frame[0] == 0) hl::trace("warning: a frame's length byte is 0: played as an empty frame\n");
        const LONG rest = frame[0] > 1 ? frame[0] - 1 : 0;
        if (rest && mmioRead(source.file, frame + 1, rest) != rest) {
            hl::trace("warning: the last frame is cut short: left out\n");
            break;
        }
        int32_t report = 0;
        if (!qsadlbr::stream_decoder_decode(info.decoder.get(), &report, frame, p + produced)) break;
        produced += HIWORD(static_cast<DWORD>(report));
        info.read_position += LOWORD(static_cast<DWORD>(report));
    }
    return static_cast<int32_t>(produced);
}

// Fills the header's buffer and hands it to the device.
Queued queue(SoundInfo &info, int index) {
    SoundPlayback &playback = *info.playback;
    WAVEHDR &header = playback.headers[index];
    const int32_t n = fill(info, playback.buffers[index].get(), playback.buffer_size);
    if (n == 0) return Queued::no_data;
    if (n < 0) return Queued::failed;
    header.lpData = playback.buffers[index].get();
    header.dwBufferLength = static_cast<uint32_t>(n);
    header.dwFlags = 0;
    header.dwLoops = 0;
    if (waveOutPrepareHeader(playback.device, &header, sizeof header)) return Queued::failed;
    if (waveOutWrite(playback.device, &header, sizeof header)) {
        waveOutUnprepareHeader(playback.device, &header, sizeof header);
        return Queued::failed;
    }
    // The header counts as queued only once the device has accepted it, so outstanding matches the
    // number of set queued flags.
    playback.queued[index] = true;
    ++playback.outstanding;
    hl::trace("just filled %ld bytes\n", static_cast<long>(n));
    return Queued::yes;
}

void kill_timer(SoundInfo &info) {
    if (info.playback && info.playback->timer) KillTimer(info.window, info.playback->timer);
}

}  // namespace

bool read_output_format(SoundInfo &info, PcmWaveFormat &format) {
    const SoundSource &source = info.source;
    bool read = false;
    if (source.format_code == FORMAT_PCM_WAV) {
        read = mmioSeek(source.file, static_cast<LONG>(source.format_position), SEEK_SET) >= 0 &&
               mmioRead(source.file, &format, sizeof format) == sizeof format;
    } else {
        uint8_t head[LBR_PROBE_BYTES];
        if (!info.decoder) info.decoder.reset(qsadlbr::stream_decoder_create());
        read = info.decoder && mmioSeek(source.file, 0, SEEK_SET) == 0 &&
               mmioRead(source.file, head, sizeof head) == sizeof head &&
               qsadlbr::stream_decoder_prepare(info.decoder.get(), head, sizeof head, &format, SOUND_SETTINGS) > 0;
    }
    if (mmioSeek(source.file, static_cast<LONG>(source.data_position), SEEK_SET) < 0) return false;
    if (!read) return false;
    hl::trace(
        "format = %d\nsampling frequency = %ld,\nAvgBytesSec %ld,\nbits per sample = %d\n"
        "channels = %d\nnBlockAlign = %d\n",
        format.format_tag, static_cast<long>(format.samples_per_sec), static_cast<long>(format.avg_bytes_per_sec),
        format.bits_per_sample, format.channels, format.block_align);
    return true;
}

bool make_playback(SoundInfo &info, const PcmWaveFormat &format) {
    // About one second of output; whole decoded frames for LBR.
    uint64_t size = uint64_t{format.samples_per_sec} * format.channels * ((format.bits_per_sample + 7u) / 8u);
    // For example, 8000 Hz mono with 16 bits gives 16000 bytes, cut to 15360, which is 20 frames.
    // A size below one frame becomes 0 and is refused.
    if (info.source.format_code == FORMAT_LBR) size -= size % LBR_FRAME_OUTPUT;
    if (size == 0 || size > MAX_BUFFER_SIZE) return false;
    auto playback = std::unique_ptr<SoundPlayback>(new (std::nothrow) SoundPlayback);
    if (!playback) return false;
    playback->buffer_size = static_cast<uint32_t>(size);
    for (auto &buffer : playback->buffers) {
        buffer.reset(new (std::nothrow) char[size]);
        if (!buffer) return false;
    }
    // Handed over only when all four buffers exist, so a failure leaves info.playback as it was.
    info.playback = std::move(playback);
    return true;
}

bool open_output_device(SoundPlayback &playback, const PcmWaveFormat &format) {
    const uint16_t devices = waveOutGetNumDevs();
    for (uint16_t device = 0; device < devices; ++device) {
        // With CALLBACK_NULL the device reports nothing when a buffer finishes, so the done flags
        // of the headers have to be polled; the playback timer drives this.
        if (waveOutOpen(&playback.device, device, &format, nullptr, 0, CALLBACK_NULL) == 0) return true;
    }
    playback.device = 0;
    return false;
}

bool prime_playback(SoundInfo &info) {
    SoundPlayback &playback = *info.playback;
    // Paused while the buffers are queued, so the first cannot run out before the next ones are in
    // place.
    waveOutPause(playback.device);
    playback.current = 0;
    for (int index = 0; index < SOUND_BUFFERS; ++index) {
        const Queued queued = queue(info, index);
        // Only a failure on the first buffer refuses the playback; a later one just ends the
        // queueing. With 176400-byte buffers, 400000 bytes of PCM queue 176400, 176400 and 47200,
        // and the fourth header stays idle.
        if (queued == Queued::failed && index == 0) return false;
        if (queued != Queued::yes) break;
    }
    waveOutRestart(playback.device);
    return true;
}

int header_index(const SoundPlayback &playback, const void *header) {
    for (int index = 0; index < SOUND_BUFFERS; ++index) {
        if (header == &playback.headers[index]) return index;
    }
    return -1;
}

uint16_t continue_playback(SoundInfo &info, const void *returned) {
    if (!info.playback) return HLSOUND_FAILED;
    SoundPlayback &playback = *info.playback;
    const int index = header_index(playback, returned);
    // A header that was already taken back is refused, so a repeated call cannot lower outstanding
    // twice.
    if (index < 0 || !playback.queued[index]) return HLSOUND_FAILED;
    WAVEHDR &header = playback.headers[index];
    if (!wave_header_done(&header)) return HLSOUND_FAILED;
    --playback.outstanding;
    playback.queued[index] = false;
    waveOutUnprepareHeader(playback.device, &header, sizeof header);
    // Taken back: a header left idle must not look done to the next timer tick.
    header.dwFlags &= ~WHDR_DONE;
    hl::trace("(%ld) whdr outstanding = %d, data size = %ld\n", static_cast<long>(timeGetTime()), playback.outstanding,
              static_cast<long>(info.source.data_size));
    // While data lasts, the count drops from 4 to 3 and the refill restores it. At the end of the
    // data nothing is refilled, so it falls through 3, 2 and 1 to 0 and the playback finishes.
    if (playback.outstanding <= 0) return finish_playback(info);
    return queue(info, index) == Queued::failed ? HLSOUND_FAILED : HLSOUND_DONE;
}

uint16_t finish_playback(SoundInfo &info) {
    // The timer id and the device handle live in the playback block, so both are used before the
    // block is released.
    kill_timer(info);
    const bool closed = waveOutClose(info.playback->device) == 0;
    release_playback(info);
    // A device that would not close leaves the sound marked playing until a stop.
    if (!closed) return HLSOUND_FAILED;
    info.flags &= ~SOUND_PLAYING;
    return HLSOUND_FINISHED;
}

void stop_playback(SoundInfo &info) {
    if (!info.has(SOUND_PLAYING)) return;
    // The block can be gone while SOUND_PLAYING is still set, after finish_playback failed to
    // close the device; then only the flag is cleared.
    if (SoundPlayback *playback = info.playback.get()) {
        kill_timer(info);
        close_output_device(*playback);
        release_playback(info);
    }
    info.flags &= ~SOUND_PLAYING;
}

void close_output_device(SoundPlayback &playback) {
    // The reset makes the device return its pending buffers marked done. Without it the headers
    // could not be unprepared, and waveOutClose would fail while buffers are still queued.
    waveOutReset(playback.device);
    for (int index = 0; index < SOUND_BUFFERS; ++index) {
        WAVEHDR &header = playback.headers[index];
        if (playback.queued[index] && wave_header_done(&header)) {
            waveOutUnprepareHeader(playback.device, &header, sizeof header);
            playback.queued[index] = false;
        }
    }
    waveOutClose(playback.device);
    playback.device = 0;
}

void release_playback(SoundInfo &info) { info.playback.reset(); }

}  // namespace hl::media
