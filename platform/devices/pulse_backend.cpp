// The real wave devices, through a PulseAudio server (or PipeWire's pulse
// service). Device 0 is the server's default sink or source; the others follow
// in the server's order. Buffers move on libpulse's main loop thread.
//
// Callbacks run with the main loop's lock held and take only their queue's
// lock. The owner takes the main loop's lock for opening and closing, never
// while holding a queue's lock, and hands its queue changes to the loop thread
// through a deferred event, so done notifications never run inside the owner's
// own queue call. The server converts any PCM format, so capabilities come from
// one listing of the devices, not from a probe per format.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/opened_library.h"
#include "platform/devices/wave_backend.h"
#include "platform/trace.h"

namespace hl::devices {
namespace {

// clang-format off
#define PULSE_ENTRIES(X)               \
    X(pa_context_connect)              \
    X(pa_context_errno)                \
    X(pa_context_get_server_info)      \
    X(pa_context_get_sink_info_list)   \
    X(pa_context_get_source_info_list) \
    X(pa_context_get_state)            \
    X(pa_context_new_with_proplist)    \
    X(pa_context_set_state_callback)   \
    X(pa_operation_get_state)          \
    X(pa_operation_unref)              \
    X(pa_proplist_free)                \
    X(pa_proplist_new)                 \
    X(pa_proplist_sets)                \
    X(pa_stream_begin_write)           \
    X(pa_stream_cancel_write)          \
    X(pa_stream_connect_playback)      \
    X(pa_stream_connect_record)        \
    X(pa_stream_disconnect)            \
    X(pa_stream_drop)                  \
    X(pa_stream_get_state)             \
    X(pa_stream_new)                   \
    X(pa_stream_peek)                  \
    X(pa_stream_readable_size)         \
    X(pa_stream_set_read_callback)     \
    X(pa_stream_set_state_callback)    \
    X(pa_stream_set_write_callback)    \
    X(pa_stream_unref)                 \
    X(pa_stream_writable_size)         \
    X(pa_stream_write)                 \
    X(pa_strerror)                     \
    X(pa_threaded_mainloop_get_api)    \
    X(pa_threaded_mainloop_in_thread)  \
    X(pa_threaded_mainloop_lock)       \
    X(pa_threaded_mainloop_new)        \
    X(pa_threaded_mainloop_signal)     \
    X(pa_threaded_mainloop_start)      \
    X(pa_threaded_mainloop_unlock)     \
    X(pa_threaded_mainloop_wait)       \
    X(pa_usec_to_bytes)
// clang-format on
HL_OPENED_LIBRARY(Pulse, libpulse, HL_PULSE_SONAME, PULSE_ENTRIES)

// Only once libpulse() has loaded.
const Pulse &pulse() { return *libpulse(); }

// Buffered in the server beyond what the queue has handed over: small, since
// a header counts as played once the server has it.
constexpr pa_usec_t output_latency_usec = 60'000;
constexpr pa_usec_t input_fragment_usec = 20'000;

struct Device {
    std::string name;         // the server's name, for connecting
    std::string description;  // what users see
    uint16_t channels;
};

pa_sample_spec sample_spec(const PcmWaveFormat &format) {
    return pa_sample_spec{format.bits_per_sample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, format.samples_per_sec,
                          static_cast<uint8_t>(format.channels)};
}

// The loop, its context and the device lists; created at first use.
class Server {
public:
    // False when no server answers; then nothing else may be called.
    bool connect() {
        if (libpulse() == nullptr) return false;
        loop_ = pulse().pa_threaded_mainloop_new();
        if (loop_ == nullptr) return false;
        pa_proplist *properties = pulse().pa_proplist_new();
        pulse().pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Harborlark");
        pulse().pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.harborlark");
        context_ =
            pulse().pa_context_new_with_proplist(pulse().pa_threaded_mainloop_get_api(loop_), "Harborlark", properties);
        pulse().pa_proplist_free(properties);
        if (context_ == nullptr) return false;
        pulse().pa_context_set_state_callback(context_, &Server::context_state, this);
        if (pulse().pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pulse().pa_threaded_mainloop_start(loop_) < 0) {
            trace("pulse: no server: %s\n", pulse().pa_strerror(pulse().pa_context_errno(context_)));
            return false;
        }
        Lock lock(loop_);
        for (;;) {
            const pa_context_state_t state = pulse().pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                trace("pulse: no server: %s\n", pulse().pa_strerror(pulse().pa_context_errno(context_)));
                return false;
            }
            pulse().pa_threaded_mainloop_wait(loop_);
        }
        list_devices();
        return true;
    }

    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop *loop) : loop_(loop) { pulse().pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pulse().pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *loop_;
    };

    pa_threaded_mainloop *loop() const { return loop_; }
    pa_context *context() const { return context_; }
    const std::vector<Device> &devices(Direction direction) const {
        return direction == Direction::output ? sinks_ : sources_;
    }

    // With the loop locked: waits until op is done.
    void wait_for(pa_operation *op) {
        if (op == nullptr) return;
        while (pulse().pa_operation_get_state(op) == PA_OPERATION_RUNNING) pulse().pa_threaded_mainloop_wait(loop_);
        pulse().pa_operation_unref(op);
    }

private:
    static void context_state(pa_context *, void *user) {
        pulse().pa_threaded_mainloop_signal(static_cast<Server *>(user)->loop_, 0);
    }

    struct Listing {
        Server *server;
        std::vector<Device> *devices;
        std::string default_name;
    };

    template <class Info>
    static void add(const Info *info, int eol, void *user) {
        auto *listing = static_cast<Listing *>(user);
        if (eol != 0 || info == nullptr) {
            pulse().pa_threaded_mainloop_signal(listing->server->loop_, 0);
            return;
        }
        Device device{info->name, info->description != nullptr ? info->description : info->name,
                      static_cast<uint16_t>(std::min<int>(info->sample_spec.channels, 2))};
        auto &list = *listing->devices;
        if (listing->default_name == info->name)
            list.insert(list.begin(), std::move(device));
        else
            list.push_back(std::move(device));
    }

    struct Defaults {
        Server *server;
        std::string sink, source;
    };

    static void server_info(pa_context *, const pa_server_info *info, void *user) {
        auto *defaults = static_cast<Defaults *>(user);
        if (info != nullptr) {
            if (info->default_sink_name != nullptr) defaults->sink = info->default_sink_name;
            if (info->default_source_name != nullptr) defaults->source = info->default_source_name;
        }
        pulse().pa_threaded_mainloop_signal(defaults->server->loop_, 0);
    }

    void list_devices() {
        Defaults defaults{this, {}, {}};
        wait_for(pulse().pa_context_get_server_info(context_, &Server::server_info, &defaults));
        Listing sinks{this, &sinks_, defaults.sink};
        wait_for(pulse().pa_context_get_sink_info_list(
            context_, [](pa_context *, const pa_sink_info *i, int eol, void *u) { add(i, eol, u); }, &sinks));
        Listing sources{this, &sources_, defaults.source};
        wait_for(pulse().pa_context_get_source_info_list(
            context_, [](pa_context *, const pa_source_info *i, int eol, void *u) { add(i, eol, u); }, &sources));
    }

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    std::vector<Device> sinks_, sources_;
};

// One stream of the server feeding or fed by a queue.
template <class Queue>
class PulseStream : public WaveStream {
public:
    PulseStream(Server &server, Queue &queue, const PcmWaveFormat &format, std::atomic<uint32_t> *volume)
        : server_(server), queue_(queue), format_(format), volume_(volume) {}

    ~PulseStream() override {
        Server::Lock lock(server_.loop());
        if (wake_ != nullptr) api()->defer_free(wake_);
        if (stream_ == nullptr) return;
        pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_disconnect(stream_);
        pulse().pa_stream_unref(stream_);
    }

    MMRESULT open(const Device &device) {
        Server::Lock lock(server_.loop());
        const pa_sample_spec sound = sample_spec(format_);
        stream_ = pulse().pa_stream_new(server_.context(), output ? "Playback" : "Recording", &sound, nullptr);
        if (stream_ == nullptr) return MMSYSERR_NOMEM;
        pulse().pa_stream_set_state_callback(stream_, &PulseStream::state_changed, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr);  // the server's choice where not set
        int result;
        if constexpr (output) {
            attr.tlength = static_cast<uint32_t>(pulse().pa_usec_to_bytes(output_latency_usec, &sound));
            attr.prebuf = 0;  // start with the first buffer; an underrun does not pause
            pulse().pa_stream_set_write_callback(stream_, &PulseStream::writable, this);
            result = pulse().pa_stream_connect_playback(stream_, device.name.c_str(), &attr, PA_STREAM_ADJUST_LATENCY,
                                                        nullptr, nullptr);
        } else {
            attr.fragsize = static_cast<uint32_t>(pulse().pa_usec_to_bytes(input_fragment_usec, &sound));
            pulse().pa_stream_set_read_callback(stream_, &PulseStream::readable, this);
            result = pulse().pa_stream_connect_record(stream_, device.name.c_str(), &attr, PA_STREAM_ADJUST_LATENCY);
        }
        if (result < 0) return fail("connect");
        for (;;) {
            const pa_stream_state_t state = pulse().pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state)) return fail("open");
            pulse().pa_threaded_mainloop_wait(server_.loop());
        }
        ready_ = true;
        if constexpr (output) {
            wake_ = api()->defer_new(api(), &PulseStream::woken, this);
            api()->defer_enable(wake_, 0);
        }
        return MMSYSERR_NOERROR;
    }

    void queue_changed() override {
        if constexpr (output) {
            if (pulse().pa_threaded_mainloop_in_thread(server_.loop())) {
                api()->defer_enable(wake_, 1);
                return;
            }
            Server::Lock lock(server_.loop());
            api()->defer_enable(wake_, 1);
        }
    }

private:
    static constexpr bool output = std::is_same_v<Queue, OutputQueue>;

    pa_mainloop_api *api() const { return pulse().pa_threaded_mainloop_get_api(server_.loop()); }

    MMRESULT fail(const char *what) {
        trace("pulse: cannot %s stream: %s\n", what, pulse().pa_strerror(pulse().pa_context_errno(server_.context())));
        return MMSYSERR_ERROR;
    }

    // On the loop thread: hands the server as much queued sound as it takes.
    void fill() {
        size_t size = pulse().pa_stream_writable_size(stream_);
        if (size == 0 || size == static_cast<size_t>(-1)) return;
        void *data = nullptr;
        if (pulse().pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
        auto *out = static_cast<uint8_t *>(data);
        const size_t n = queue_.pull(out, size);
        if (n == 0) {
            pulse().pa_stream_cancel_write(stream_);
            return;
        }
        apply_volume(out, n, format_, volume_->load(std::memory_order_relaxed));
        pulse().pa_stream_write(stream_, out, n, nullptr, 0, PA_SEEK_RELATIVE);
    }

    static void writable(pa_stream *, size_t, void *user) { static_cast<PulseStream *>(user)->fill(); }

    static void woken(pa_mainloop_api *api, pa_defer_event *event, void *user) {
        api->defer_enable(event, 0);
        static_cast<PulseStream *>(user)->fill();
    }

    static void readable(pa_stream *stream, size_t, void *user) {
        auto *self = static_cast<PulseStream *>(user);
        const void *data = nullptr;
        size_t size = 0;
        while (pulse().pa_stream_readable_size(stream) > 0 && pulse().pa_stream_peek(stream, &data, &size) == 0 &&
               size > 0) {
            if (data != nullptr) {
                self->queue_.push(static_cast<const uint8_t *>(data), size);
            } else {
                // A hole in the recording: the time passed, as silence.
                std::vector<uint8_t> silence(size, self->format_.bits_per_sample == 8 ? 0x80 : 0);
                self->queue_.push(silence.data(), size);
            }
            pulse().pa_stream_drop(stream);
        }
    }

    // The stream failed or ended while open: the server or the device went away.
    static void state_changed(pa_stream *stream, void *user) {
        auto *self = static_cast<PulseStream *>(user);
        const pa_stream_state_t state = pulse().pa_stream_get_state(stream);
        // Before it was ready the failure is open's to report, and the queue may
        // still go to another device.
        if (self->ready_ && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
            trace("pulse: stream lost: %s\n", pulse().pa_strerror(pulse().pa_context_errno(self->server_.context())));
            self->queue_.lose();
        }
        pulse().pa_threaded_mainloop_signal(self->server_.loop(), 0);
    }

    Server &server_;
    Queue &queue_;
    PcmWaveFormat format_;
    std::atomic<uint32_t> *volume_;
    pa_stream *stream_ = nullptr;
    pa_defer_event *wake_ = nullptr;
    bool ready_ = false;  // written and read with the loop locked
};

class PulseBackend : public WaveBackend {
public:
    bool available() {
        std::call_once(once_, [this] {
            connected_ = server_.connect();
            if (!connected_) return;
            volumes_ = std::vector<std::atomic<uint32_t>>(server_.devices(Direction::output).size());
            for (auto &volume : volumes_) volume.store(0xFFFFFFFF);
        });
        return connected_;
    }

    uint16_t count(Direction direction) override {
        return available() ? static_cast<uint16_t>(server_.devices(direction).size()) : 0;
    }

    MMRESULT caps(uint16_t device, WAVEINCAPS &caps) override { return fill_caps(Direction::input, device, caps); }

    MMRESULT caps(uint16_t device, WAVEOUTCAPS &caps) override {
        if (MMRESULT result = fill_caps(Direction::output, device, caps)) return result;
        caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
        return MMSYSERR_NOERROR;
    }

    MMRESULT query(Direction direction, uint16_t device, const PcmWaveFormat &) override {
        return device < count(direction) ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
    }

    MMRESULT open_output(uint16_t device, const PcmWaveFormat &format, OutputQueue &queue,
                         std::unique_ptr<WaveStream> &stream) override {
        if (device >= count(Direction::output)) return MMSYSERR_BADDEVICEID;
        return open(Direction::output, device, format, queue, &volumes_[device], stream);
    }

    MMRESULT open_input(uint16_t device, const PcmWaveFormat &format, InputQueue &queue,
                        std::unique_ptr<WaveStream> &stream) override {
        if (device >= count(Direction::input)) return MMSYSERR_BADDEVICEID;
        return open(Direction::input, device, format, queue, nullptr, stream);
    }

    MMRESULT get_volume(uint16_t device, uint32_t &volume) override {
        if (device >= count(Direction::output)) return MMSYSERR_BADDEVICEID;
        volume = volumes_[device].load();
        return MMSYSERR_NOERROR;
    }

    MMRESULT set_volume(uint16_t device, uint32_t volume) override {
        if (device >= count(Direction::output)) return MMSYSERR_BADDEVICEID;
        volumes_[device].store(volume);
        return MMSYSERR_NOERROR;
    }

private:
    template <class Caps>
    MMRESULT fill_caps(Direction direction, uint16_t device, Caps &caps) {
        if (device >= count(direction)) return MMSYSERR_BADDEVICEID;
        const Device &info = server_.devices(direction)[device];
        caps.wMid = 0;
        caps.wPid = 0;
        caps.vDriverVersion = 0x0100;
        std::memset(caps.szPname, 0, sizeof caps.szPname);
        std::strncpy(caps.szPname, info.description.c_str(), sizeof caps.szPname - 1);
        caps.wChannels = info.channels;
        caps.dwFormats = format_mask([](const PcmWaveFormat &) { return true; });
        return MMSYSERR_NOERROR;
    }

    template <class Queue>
    MMRESULT open(Direction direction, uint16_t device, const PcmWaveFormat &format, Queue &queue,
                  std::atomic<uint32_t> *volume, std::unique_ptr<WaveStream> &stream) {
        auto opened = std::make_unique<PulseStream<Queue>>(server_, queue, format, volume);
        if (MMRESULT result = opened->open(server_.devices(direction)[device])) return result;
        stream = std::move(opened);
        return MMSYSERR_NOERROR;
    }

    std::once_flag once_;
    bool connected_ = false;
    Server server_;
    std::vector<std::atomic<uint32_t>> volumes_;
};

// Never destroyed: its loop thread serves streams still open at exit, which
// stay untouched as the wave handles do.
PulseBackend &the_backend() {
    static auto *backend = new PulseBackend;
    return *backend;
}

}  // namespace

WaveBackend &pulse_backend() { return the_backend(); }
bool pulse_server_answers() { return the_backend().available(); }

}  // namespace hl::devices
