// The real wave devices, through PortAudio. Device 0 is PortAudio's default
// device; the others follow in PortAudio's order. Buffers move on PortAudio's
// callback thread.
//
// The callback never waits long for the owner. It takes only its queue's lock,
// which every holder keeps for a bounded list or copy step: the owner's queue
// calls do constant work per header, and the done notifications run after the
// lock is released. The backend's own lock, held across device probes that may
// take long, is never taken by a callback; the volume is an atomic.
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/devices/opened_library.h"
#include "platform/devices/sound_libraries.h"
#include "platform/devices/wave_backend.h"
#include "platform/trace.h"

namespace hl::devices {
namespace {

// clang-format off
#define PORTAUDIO_ENTRIES(X)        \
    X(Pa_CloseStream)               \
    X(Pa_GetDefaultInputDevice)     \
    X(Pa_GetDefaultOutputDevice)    \
    X(Pa_GetDeviceCount)            \
    X(Pa_GetDeviceInfo)             \
    X(Pa_GetErrorText)              \
    X(Pa_Initialize)                \
    X(Pa_IsFormatSupported)         \
    X(Pa_OpenStream)                \
    X(Pa_SetStreamFinishedCallback) \
    X(Pa_StartStream)               \
    X(Pa_Terminate)
// clang-format on
HL_OPENED_LIBRARY(PortAudio, portaudio, HL_PORTAUDIO_SONAME, PORTAUDIO_ENTRIES)

// Only once portaudio() has loaded.
const PortAudio &pa() { return *portaudio(); }

// Connects the wave device interface to PortAudio. The first call that needs a device starts the
// library once and builds the input and output lists; a device number is from then on an index
// into its list. Opening a device creates a PaStreamOf, whose callback moves bytes between
// PortAudio and the caller's queue until the object is destroyed. Volumes belong to the output
// devices, and streams only point at them, so a change reaches a stream that is already playing.
PaSampleFormat sample_format(const PcmWaveFormat &format) { return format.bits_per_sample == 8 ? paUInt8 : paInt16; }

// Rate, sample format and channel count errors all mean that the format does not fit the device,
// so they share WAVERR_BADFORMAT. Anything not listed becomes MMSYSERR_ERROR.
MMRESULT from_pa(PaError error) {
    switch (error) {
    case paNoError: return MMSYSERR_NOERROR;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount: return WAVERR_BADFORMAT;
    case paDeviceUnavailable: return MMSYSERR_ALLOCATED;
    case paInsufficientMemory: return MMSYSERR_NOMEM;
    default: return MMSYSERR_ERROR;
    }
}

PaStreamParameters parameters(PaDeviceIndex device, const PcmWaveFormat &format, Direction direction) {
    const PaDeviceInfo *info = pa().Pa_GetDeviceInfo(device);
    const double latency =
        direction == Direction::output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
    return PaStreamParameters{device, format.channels, sample_format(format), latency, nullptr};
}

// One open PortAudio stream feeding or fed by a queue.
template <class Queue>
class PaStreamOf : public WaveStream {
public:
    PaStreamOf(Queue &queue, const PcmWaveFormat &format, std::atomic<uint32_t> *volume)
        : queue_(queue), format_(format), volume_(volume) {}
    ~PaStreamOf() override {
        // The owner closes only an idle queue, which goes away with the stream;
        // the finished callback, which PortAudio may run on its callback thread
        // as it cancels that thread, then leaves the queue alone.
        closing_.store(true);
        if (stream_ != nullptr) pa().Pa_CloseStream(stream_);
    }

    MMRESULT open(PaDeviceIndex device, Direction direction) {
        const PaStreamParameters params = parameters(device, format_, direction);
        const bool output = direction == Direction::output;
        PaError error =
            pa().Pa_OpenStream(&stream_, output ? nullptr : &params, output ? &params : nullptr,
                               format_.samples_per_sec, paFramesPerBufferUnspecified, paNoFlag, &callback, this);
        if (error == paNoError) error = pa().Pa_SetStreamFinishedCallback(stream_, &finished);
        if (error == paNoError) error = pa().Pa_StartStream(stream_);
        if (error != paNoError) trace("portaudio: cannot open device %d: %s\n", device, pa().Pa_GetErrorText(error));
        return from_pa(error);
    }

private:
    static int callback(const void *input, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                        PaStreamCallbackFlags, void *user) {
        auto *self = static_cast<PaStreamOf *>(user);
        // PortAudio counts in frames, the queues in bytes: 441 frames of 16-bit stereo, with a
        // block_align of 4, are 1764 bytes.
        const size_t size = frames * self->format_.block_align;
        // Chosen at compile time because each queue type is used through its own call, pull or
        // push; the branch that does not fit is never instantiated.
        if constexpr (std::is_same_v<Queue, OutputQueue>) {
            auto *out = static_cast<uint8_t *>(output);
            const size_t n = self->queue_.pull(out, size);
            // Fills what the queue could not supply with silence, which is 0x80 for unsigned 8-bit
            // samples and 0 for 16-bit ones. If 1000 of 1764 bytes were pulled, the last 764 are
            // filled, and the volume is applied to the first 1000 only.
            std::memset(out + n, self->format_.bits_per_sample == 8 ? 0x80 : 0, size - n);
            apply_volume(out, n, self->format_, self->volume_->load(std::memory_order_relaxed));
        } else {
            if (input != nullptr) self->queue_.push(static_cast<const uint8_t *>(input), size);
        }
        // Continues even when the queue ran dry, so the stream plays silence until more data comes
        // or it is closed.
        return paContinue;
    }

    // The stream stopped: at close, or because the device went away.
    static void finished(void *user) {
        auto *self = static_cast<PaStreamOf *>(user);
        // Without closing_ set, the stop was not requested by the destructor, so the queue is told
        // that its device is lost.
        if (!self->closing_.load()) self->queue_.lose();
    }

    Queue &queue_;
    PcmWaveFormat format_;
    std::atomic<uint32_t> *volume_;
    PaStream *stream_ = nullptr;
    std::atomic<bool> closing_{false};
};

class PortAudioBackend : public WaveBackend {
public:
    ~PortAudioBackend() override {
        if (initialised_) pa().Pa_Terminate();
    }

    uint16_t count(Direction direction) override {
        init();
        return static_cast<uint16_t>(devices(direction).size());
    }

    MMRESULT caps(uint16_t device, WAVEINCAPS &caps) override { return fill_caps(Direction::input, device, caps); }

    MMRESULT caps(uint16_t device, WAVEOUTCAPS &caps) override {
        // dwSupport is set here, outside the shared helper, because only the output record gets
        // it.
        if (MMRESULT result = fill_caps(Direction::output, device, caps)) return result;
        caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
        return MMSYSERR_NOERROR;
    }

    MMRESULT query(Direction direction, uint16_t device, const PcmWaveFormat &format) override {
        init();
        if (device >= devices(direction).size()) return MMSYSERR_BADDEVICEID;
        return supported(direction, device, format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    }

    MMRESULT open_output(uint16_t device, const PcmWaveFormat &format, OutputQueue &queue,
                         std::unique_ptr<WaveStream> &stream) override {
        init();
        if (device >= outputs_.size()) return MMSYSERR_BADDEVICEID;
        // The stream keeps this pointer, so volumes_ must not be resized once init has run.
        return open(outputs_[device], Direction::output, format, queue, &volumes_[device], stream);
    }

    MMRESULT open_input(uint16_t device, const PcmWaveFormat &format, InputQueue &queue,
                        std::unique_ptr<WaveStream> &stream) override {
        init();
        if (device >= inputs_.size()) return MMSYSERR_BADDEVICEID;
        return open(inputs_[device], Direction::input, format, queue, nullptr, stream);
    }

    MMRESULT get_volume(uint16_t device, uint32_t &volume) override {
        init();
        if (device >= outputs_.size()) return MMSYSERR_BADDEVICEID;
        volume = volumes_[device].load();
        return MMSYSERR_NOERROR;
    }

    MMRESULT set_volume(uint16_t device, uint32_t volume) override {
        init();
        if (device >= outputs_.size()) return MMSYSERR_BADDEVICEID;
        volumes_[device].store(volume);
        return MMSYSERR_NOERROR;
    }

private:
    void init() {
        std::call_once(once_, [this] {
            if (portaudio() == nullptr) return;
            quiet_sound_libraries();
            const PaError error = pa().Pa_Initialize();
            if (error != paNoError) {
                trace("portaudio: %s\n", pa().Pa_GetErrorText(error));
                return;
            }
            initialised_ = true;
            list(Direction::input, pa().Pa_GetDefaultInputDevice());
            list(Direction::output, pa().Pa_GetDefaultOutputDevice());
            input_masks_.resize(inputs_.size());
            output_masks_.resize(outputs_.size());
            volumes_ = std::vector<std::atomic<uint32_t>>(outputs_.size());
            for (auto &volume : volumes_) volume.store(0xFFFFFFFF);
        });
    }

    void list(Direction direction, PaDeviceIndex default_device) {
        auto &list = direction == Direction::output ? outputs_ : inputs_;
        auto has_channels = [direction](PaDeviceIndex d) {
            const PaDeviceInfo *info = pa().Pa_GetDeviceInfo(d);
            return info != nullptr &&
                   (direction == Direction::output ? info->maxOutputChannels : info->maxInputChannels) > 0;
        };
        if (default_device != paNoDevice && has_channels(default_device)) list.push_back(default_device);
        for (PaDeviceIndex d = 0; d < pa().Pa_GetDeviceCount(); ++d)
            if (d != default_device && has_channels(d)) list.push_back(d);
    }

    std::vector<PaDeviceIndex> &devices(Direction direction) {
        return direction == Direction::output ? outputs_ : inputs_;
    }

    bool supported(Direction direction, uint16_t device, const PcmWaveFormat &format) {
        const PaStreamParameters params = parameters(devices(direction)[device], format, direction);
        const bool output = direction == Direction::output;
        return pa().Pa_IsFormatSupported(output ? nullptr : &params, output ? &params : nullptr,
                                         format.samples_per_sec) == paFormatIsSupported;
    }

    // The fields both capability records have.
    template <class Caps>
    MMRESULT fill_caps(Direction direction, uint16_t device, Caps &caps) {
        init();
        if (device >= devices(direction).size()) return MMSYSERR_BADDEVICEID;
        const PaDeviceInfo *info = pa().Pa_GetDeviceInfo(devices(direction)[device]);
        caps.wMid = 0;
        caps.wPid = 0;
        caps.vDriverVersion = 0x0100;
        std::strncpy(caps.szPname, info->name, sizeof caps.szPname - 1);
        const int channels = direction == Direction::output ? info->maxOutputChannels : info->maxInputChannels;
        caps.wChannels = static_cast<uint16_t>(std::min(channels, 2));
        caps.dwFormats = formats(direction, device);
        return MMSYSERR_NOERROR;
    }

    // The format mask, probed once per device: each probe asks the device itself, once for each
    // rate and channel count. PortAudio converts sample formats for every host API, so a device
    // takes 8-bit samples at a rate and channel count exactly when it takes 16-bit ones there.
    uint32_t formats(Direction direction, uint16_t device) {
        std::lock_guard lock(mutex_);
        auto &mask = (direction == Direction::output ? output_masks_ : input_masks_)[device];
        if (!mask) {
            std::map<std::pair<uint32_t, uint16_t>, bool> taken;
            mask = format_mask([&](const PcmWaveFormat &f) {
                const auto [at, asked] = taken.try_emplace({f.samples_per_sec, f.channels});
                if (asked) {
                    const uint16_t align = static_cast<uint16_t>(2 * f.channels);
                    const PcmWaveFormat sixteen{WAVE_FORMAT_PCM,           f.channels, f.samples_per_sec,
                                                f.samples_per_sec * align, align,      16};
                    at->second = supported(direction, device, sixteen);
                }
                return at->second;
            });
        }
        return *mask;
    }

    template <class Queue>
    MMRESULT open(PaDeviceIndex device, Direction direction, const PcmWaveFormat &format, Queue &queue,
                  std::atomic<uint32_t> *volume, std::unique_ptr<WaveStream> &stream) {
        // Lives on the heap because PortAudio keeps its address; moving the unique_ptr below does
        // not change that. On failure the object is destroyed here, which closes any half-opened
        // stream, and the caller's pointer is left as it was.
        auto opened = std::make_unique<PaStreamOf<Queue>>(queue, format, volume);
        if (MMRESULT result = opened->open(device, direction)) return result;
        stream = std::move(opened);
        return MMSYSERR_NOERROR;
    }

    std::once_flag once_;
    bool initialised_ = false;
    std::vector<PaDeviceIndex> inputs_, outputs_;
    // Guards the two mask vectors only. The device lists do not change after init, so they are
    // read without it.
    std::mutex mutex_;
    std::vector<std::optional<uint32_t>> input_masks_, output_masks_;
    std::vector<std::atomic<uint32_t>> volumes_;
};

}  // namespace

WaveBackend &portaudio_backend() {
    // Construction does not touch PortAudio; the library starts with the first call that needs a
    // device.
    static PortAudioBackend backend;
    return backend;
}

}  // namespace hl::devices
