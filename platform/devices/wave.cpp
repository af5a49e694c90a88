// The wave device exports: handles, argument checks and device choice; the
// backend moves the sound.
#include "platform/devices/wave.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/devices/wave_backend.h"
#include "common/guard.h"
#include "platform/handle_table.h"

namespace hl::devices {
namespace {

// One open handle: the caller's format and callback, one queue for its direction and the backend
// stream that works on it. Exactly one of output and input is set, matching direction. The queues'
// completion callbacks point back here, so the object must stay at one address once open() has
// built them.
struct OpenWave {
    Direction direction;
    PcmWaveFormat format;
    WAVECALLBACK callback;
    uintptr_t instance;
    // Stays 0 until open() has put the wave in the table; tell() passes it to the callback.
    uint16_t handle = 0;
    // Declared before the stream, so the stream closes first.
    std::unique_ptr<OutputQueue> output;
    std::unique_ptr<InputQueue> input;
    std::unique_ptr<WaveStream> stream;

    // Does nothing when the caller gave no callback. The header travels as param1 and is null for
    // the open and close messages.
    void tell(uint16_t message, WAVEHDR *header = nullptr) const {
        if (callback) callback(handle, message, instance, reinterpret_cast<uintptr_t>(header), 0);
    }
};

// Guards the table only. It is held for a lookup, insert or erase and released before any backend
// call or callback.
std::mutex table_mutex;
// Never destroyed: handles still open at exit stay untouched rather than
// closing after the backend or the clock they use is gone.
auto &table = *new platform::detail::handle_table<std::shared_ptr<OpenWave>>;

// Returns null for an unknown handle and also for one of the other direction, so an output handle
// passed to a waveIn function is reported as MMSYSERR_INVALHANDLE. The returned shared_ptr keeps
// the wave alive for the caller even if the handle is erased meanwhile.
std::shared_ptr<OpenWave> find(uint16_t handle, Direction direction) {
    std::lock_guard lock(table_mutex);
    auto *found = table.find(handle);
    if (found == nullptr || (*found)->direction != direction) return nullptr;
    return *found;
}

// Block alignment has to agree with the other fields: 2 channels of 16 bits need 2 * 16 / 8 = 4.
// Later code divides by samples_per_sec and block_align, and this check keeps both from being
// zero.
bool valid_pcm(const PcmWaveFormat &f) {
    return f.format_tag == WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2) &&
           (f.bits_per_sample == 8 || f.bits_per_sample == 16) && f.samples_per_sec >= 1000 &&
           f.samples_per_sec <= 192000 && f.block_align == f.channels * f.bits_per_sample / 8;
}

// Turns the mapper into device 0 for calls that need one real device number.
uint16_t device_for(uint16_t device) { return device == WAVE_MAPPER ? 0 : device; }

MMRESULT open(Direction direction, uint16_t *handle, uint16_t device, const PcmWaveFormat *format,
              WAVECALLBACK callback, uintptr_t instance, uint32_t flags) {
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    if (format == nullptr || (handle == nullptr && !query)) return MMSYSERR_INVALPARAM;
    if (handle != nullptr && !query) *handle = 0;
    WaveBackend &backend = wave_backend();
    const uint16_t count = backend.count(direction);
    if (count == 0) return MMSYSERR_NODRIVER;
    if (device != WAVE_MAPPER && device >= count) return MMSYSERR_BADDEVICEID;
    if (!valid_pcm(*format)) return WAVERR_BADFORMAT;
    // The mapper takes the first device that opens with the format.
    const uint16_t first = device_for(device);
    const uint16_t last = device == WAVE_MAPPER ? static_cast<uint16_t>(count - 1) : device;

    auto wave = std::make_shared<OpenWave>(OpenWave{direction, *format, callback, instance, 0, {}, {}, {}});
    OpenWave *self = wave.get();
    const uint16_t done_message = direction == Direction::output ? WOM_DONE : WIM_DATA;
    auto done = [self, done_message](WAVEHDR *header) { self->tell(done_message, header); };
    if (direction == Direction::output)
        wave->output = std::make_unique<OutputQueue>(done);
    else
        wave->input = std::make_unique<InputQueue>(done, size_t{format->avg_bytes_per_sec} * kInputBacklogSeconds);

    MMRESULT result = MMSYSERR_ERROR;
    for (uint16_t d = first; d <= last; ++d) {
        if (query) {
            result = backend.query(direction, d, *format);
        } else if (direction == Direction::output) {
            result = backend.open_output(d, *format, *wave->output, wave->stream);
        } else {
            result = backend.open_input(d, *format, *wave->input, wave->stream);
        }
        if (result == MMSYSERR_NOERROR) break;
    }
    if (result != MMSYSERR_NOERROR || query) return result;
    {
        std::lock_guard lock(table_mutex);
        wave->handle = table.insert(wave);
    }
    if (wave->handle == 0) return MMSYSERR_NOMEM;
    *handle = wave->handle;
    wave->tell(direction == Direction::output ? WOM_OPEN : WIM_OPEN);
    return MMSYSERR_NOERROR;
}

// Refuses while any header is still queued, even on a paused output, so the caller must let the
// buffers finish or reset the device first. An input that is started but has no buffers can be
// closed.
MMRESULT close(uint16_t handle, Direction direction) {
    auto wave = find(handle, direction);
    if (!wave) return MMSYSERR_INVALHANDLE;
    const bool busy = direction == Direction::output ? wave->output->busy() : wave->input->busy();
    if (busy) return WAVERR_STILLPLAYING;
    {
        std::lock_guard lock(table_mutex);
        // The local wave still holds a reference, so erasing the entry does not destroy the stream
        // while the table is locked.
        table.erase(handle);
    }
    // Once the stream is gone the device no longer reaches the queue, so no completion message can
    // follow the close message.
    wave->stream.reset();
    wave->tell(direction == Direction::output ? WOM_CLOSE : WIM_CLOSE);
    return MMSYSERR_NOERROR;
}

// Marks a header as acceptable to write or add. A null lpData is allowed only with a zero length.
// Preparing a header twice is harmless, but one still in a queue is refused.
MMRESULT prepare(uint16_t handle, Direction direction, WAVEHDR *header, uint16_t size) {
    if (!find(handle, direction)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR) || (header->lpData == nullptr && header->dwBufferLength != 0))
        return MMSYSERR_INVALPARAM;
    if ((header_flags(header) & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    set_header_flags(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

// Needs the header out of the queue, and succeeds as well when it was never prepared.
MMRESULT unprepare(uint16_t handle, Direction direction, WAVEHDR *header, uint16_t size) {
    if (!find(handle, direction)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if ((header_flags(header) & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    set_header_flags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

// Runs op on an open handle's queue, with the stream told before and after.
template <class Queue, class Op>
MMRESULT on_queue(uint16_t handle, Direction direction, std::unique_ptr<Queue> OpenWave::*queue, Op &&op) {
    auto wave = find(handle, direction);
    if (!wave) return MMSYSERR_INVALHANDLE;
    // Bytes due for the time already elapsed must meet the queue as it was before op. For a reset,
    // that means they are moved before the buffers are taken away.
    wave->stream->catch_up();
    // find() has matched the direction, so the queue this member pointer selects is the one that
    // open() created.
    const MMRESULT result = op(*((*wave).*queue));
    // Runs even when op reports an error.
    wave->stream->queue_changed();
    return result;
}

// Binds the output direction and the output queue together, so the two cannot be mismatched.
template <class Op>
MMRESULT on_output(uint16_t handle, Op &&op) {
    return on_queue(handle, Direction::output, &OpenWave::output, std::forward<Op>(op));
}

// The input counterpart, pairing Direction::input with the input queue.
template <class Op>
MMRESULT on_input(uint16_t handle, Op &&op) {
    return on_queue(handle, Direction::input, &OpenWave::input, std::forward<Op>(op));
}

// The backend fills the whole record; the caller gets the first size bytes.
template <class Caps>
MMRESULT get_caps(Direction direction, uint16_t device, Caps *caps, uint16_t size) {
    if (caps == nullptr) return MMSYSERR_INVALPARAM;
    WaveBackend &backend = wave_backend();
    const uint16_t count = backend.count(direction);
    // Here the number is checked first: with no devices a numbered request gives
    // MMSYSERR_BADDEVICEID, and only the mapper reaches MMSYSERR_NODRIVER.
    if (device != WAVE_MAPPER && device >= count) return MMSYSERR_BADDEVICEID;
    if (count == 0) return MMSYSERR_NODRIVER;
    Caps full{};
    // The type of full selects the input or output overload of caps(). Any nonzero result is an
    // error.
    if (MMRESULT result = backend.caps(device_for(device), full)) return result;
    // A short size yields a truncated record and a long one leaves the caller's extra bytes
    // untouched. A size of 20 copies the first 20 bytes.
    std::memcpy(caps, &full, std::min<size_t>(size, sizeof full));
    return static_cast<MMRESULT>(MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace hl::devices

using namespace hl::devices;

extern "C" {

uint16_t waveInGetNumDevs(void) {
    return hl::guarded<uint16_t>(0, [] { return wave_backend().count(Direction::input); });
}

MMRESULT waveInOpen(HWAVEIN *handle, uint16_t device, const PcmWaveFormat *format, WAVECALLBACK callback,
                    uintptr_t instance, uint32_t flags) {
    return hl::guarded<MMRESULT>(
        MMSYSERR_NOMEM, [&] { return open(Direction::input, handle, device, format, callback, instance, flags); });
}

MMRESULT waveInGetDevCaps(uint16_t device, WAVEINCAPS *caps, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return get_caps(Direction::input, device, caps, size); });
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return prepare(handle, Direction::input, header, size); });
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        if (size < sizeof(WAVEHDR)) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        return on_input(handle, [&](InputQueue &queue) { return queue.add(header); });
    });
}

MMRESULT waveInStart(HWAVEIN handle) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM,
                                 [&] { return on_input(handle, [](InputQueue &queue) { return queue.start(); }); });
}

MMRESULT waveInReset(HWAVEIN handle) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        return on_input(handle, [](InputQueue &queue) {
            queue.reset();
            return static_cast<MMRESULT>(MMSYSERR_NOERROR);
        });
    });
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return unprepare(handle, Direction::input, header, size); });
}

MMRESULT waveInClose(HWAVEIN handle) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return close(handle, Direction::input); });
}

uint16_t waveOutGetNumDevs(void) {
    return hl::guarded<uint16_t>(0, [] { return wave_backend().count(Direction::output); });
}

MMRESULT waveOutGetDevCaps(uint16_t device, WAVEOUTCAPS *caps, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return get_caps(Direction::output, device, caps, size); });
}

MMRESULT waveOutOpen(HWAVEOUT *handle, uint16_t device, const PcmWaveFormat *format, WAVECALLBACK callback,
                     uintptr_t instance, uint32_t flags) {
    return hl::guarded<MMRESULT>(
        MMSYSERR_NOMEM, [&] { return open(Direction::output, handle, device, format, callback, instance, flags); });
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return prepare(handle, Direction::output, header, size); });
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        if (size < sizeof(WAVEHDR)) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        return on_output(handle, [&](OutputQueue &queue) { return queue.write(header); });
    });
}

#define HL_OUTPUT_OP(name, call)                                \
    MMRESULT name(HWAVEOUT handle) {                            \
        return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {      \
            return on_output(handle, [](OutputQueue &queue) {   \
                queue.call();                                   \
                return static_cast<MMRESULT>(MMSYSERR_NOERROR); \
            });                                                 \
        });                                                     \
    }

HL_OUTPUT_OP(waveOutPause, pause)
HL_OUTPUT_OP(waveOutRestart, restart)
HL_OUTPUT_OP(waveOutReset, reset)
HL_OUTPUT_OP(waveOutBreakLoop, break_loop)
#undef HL_OUTPUT_OP

MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME *time, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        auto wave = find(handle, Direction::output);
        if (!wave) return static_cast<MMRESULT>(MMSYSERR_INVALHANDLE);
        if (time == nullptr || size < sizeof(MMTIME)) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        const uint64_t bytes = wave->output->position();
        const PcmWaveFormat &f = wave->format;
        switch (time->wType) {
        case TIME_MS:
            time->u.ms = static_cast<uint32_t>(bytes * 1000 / (uint64_t{f.samples_per_sec} * f.block_align));
            break;
        case TIME_SAMPLES: time->u.sample = static_cast<uint32_t>(bytes / f.block_align); break;
        default:  // formats a wave device does not keep are given in bytes
            time->wType = TIME_BYTES;
            time->u.cb = static_cast<uint32_t>(bytes);
        }
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return unprepare(handle, Direction::output, header, size); });
}

MMRESULT waveOutClose(HWAVEOUT handle) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] { return close(handle, Direction::output); });
}

MMRESULT waveOutGetVolume(uint16_t device, uint32_t *volume) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        if (volume == nullptr) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        WaveBackend &backend = wave_backend();
        if (device != WAVE_MAPPER && device >= backend.count(Direction::output))
            return static_cast<MMRESULT>(MMSYSERR_BADDEVICEID);
        return backend.get_volume(device_for(device), *volume);
    });
}

MMRESULT waveOutSetVolume(uint16_t device, uint32_t volume) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        WaveBackend &backend = wave_backend();
        if (device != WAVE_MAPPER && device >= backend.count(Direction::output))
            return static_cast<MMRESULT>(MMSYSERR_BADDEVICEID);
        return backend.set_volume(device_for(device), volume);
    });
}

}  // extern "C"
