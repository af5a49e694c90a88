// MIDI devices that record what reaches them, for tests.
#include "platform/devices/midi_capture.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/clock.h"
#include "platform/devices/midi_backend.h"

namespace hl::devices {
namespace {

using midi_capture::Event;

// Replaces real MIDI output with a recorder for tests. Opening a device yields a port that turns
// the calls it accepts into Event values and passes them to one shared backend, which stamps the
// time, appends them to a list and, if asked, to a log file. A test calls configure first, drives
// the MIDI exports, then reads the list through events. One mutex guards the devices, the list and
// the log, so ports may be used from several threads.
Event event(Event::Kind kind, uint16_t device, uint32_t message = 0) {
    Event e{kind, device, 0, message, 0, 0, {}};
    return e;
}

class CaptureBackend : public MidiBackend {
public:
    void configure(const midi_capture::Config &config) {
        std::lock_guard lock(mutex_);
        config_ = config;
        events_.clear();
    }

    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    // Overwrites whatever time the caller set. The log line and the list entry are added under one
    // lock, so both keep the same order of events.
    void record(Event event) {
        event.time_ms = timeGetTime();
        std::lock_guard lock(mutex_);
        write_line_locked(event);
        events_.push_back(std::move(event));
    }

    uint16_t output_count() override {
        std::lock_guard lock(mutex_);
        return static_cast<uint16_t>(config_.outputs.size());
    }

    MMRESULT output_caps(uint16_t device, MIDIOUTCAPS &caps) override {
        std::lock_guard lock(mutex_);
        const midi_capture::Device *d = device_locked(device);
        if (d == nullptr) return MMSYSERR_BADDEVICEID;
        // The mapper's number, 0xFFFF, first yields MOD_MIDIPORT here; the next line replaces that
        // with MOD_MAPPER.
        uint16_t technology = device == 0 ? MOD_SYNTH : MOD_MIDIPORT;
        if (device == MIDI_MAPPER) technology = MOD_MAPPER;
        const uint32_t support = d->caches_patches ? uint32_t{MIDICAPS_CACHE} : 0;
        fill_midi_caps(caps, device == MIDI_MAPPER ? "MIDI Mapper" : d->name, technology, support);
        return MMSYSERR_NOERROR;
    }

    MMRESULT open(uint16_t device, std::unique_ptr<MidiPort> &port) override;

    uint16_t input_count() override {
        std::lock_guard lock(mutex_);
        return config_.inputs;
    }

    bool caches_patches(uint16_t device) {
        std::lock_guard lock(mutex_);
        const midi_capture::Device *d = device_locked(device);
        return d != nullptr && d->caches_patches;
    }

private:
    // HARBORLARK_MIDI_CAPTURE_FILE names a file that gets one line per event, so that a run of
    // another process can be checked: "TIME_MS DEVICE KIND [BYTES]", e.g. "1520 0 short 90 3c 64".
    void write_line_locked(const Event &e) {
        // The variable is read once, at the first event; changing it later has no effect. If it is
        // unset or the file cannot be opened, log_ stays null and events go to the list alone.
        if (!log_checked_) {
            log_checked_ = true;
            const char *name = std::getenv("HARBORLARK_MIDI_CAPTURE_FILE");
            if (name != nullptr && *name != '\0') log_ = std::fopen(name, "w");
        }
        if (log_ == nullptr) return;
        // Indexed by the enumerator's value, so the names must stay in the order of Event::Kind:
        // open is 0, close is 4.
        static constexpr const char *kKinds[] = {"open", "short", "reset", "cache", "close"};
        std::fprintf(log_, "%u %u %s", e.time_ms, e.device, kKinds[static_cast<int>(e.kind)]);
        if (e.kind == Event::Kind::short_message) {
            // Masking with 0xE0 drops the bit in which 0xC0 and 0xD0 differ, so one comparison
            // finds both. 0x643C90 is written as "90 3c 64", 0x05C0 as "c0 05".
            const uint8_t status = e.message & 0xFF;
            // Program change and channel pressure carry one data byte, the others two.
            const int length = (status & 0xE0) == 0xC0 ? 2 : 3;
            for (int i = 0; i < length; ++i) std::fprintf(log_, " %02x", (e.message >> (8 * i)) & 0xFF);
        }
        std::fputc('\n', log_);
        // Flushed per event so that another process can read the line while this one still runs.
        std::fflush(log_);
    }

    // Call with mutex_ held, and drop the pointer before releasing it: configure replaces the
    // vector it points into. With no outputs configured even the mapper yields null.
    const midi_capture::Device *device_locked(uint16_t device) const {
        const size_t index = device == MIDI_MAPPER ? 0 : device;
        return index < config_.outputs.size() ? &config_.outputs[index] : nullptr;
    }

    std::mutex mutex_;
    midi_capture::Config config_;
    std::vector<Event> events_;
    bool log_checked_ = false;
    std::FILE *log_ = nullptr;  // open for the process's life, like the backend
};

class CapturePort : public MidiPort {
public:
    CapturePort(CaptureBackend &backend, uint16_t device) : backend_(backend), device_(device) {
        backend_.record(event(Event::Kind::open, device_));
    }
    // Runs when the last owner lets go of the port, so the close event follows a send still in
    // progress on another thread.
    ~CapturePort() override { backend_.record(event(Event::Kind::close, device_)); }

    MMRESULT send(uint32_t message, const ShortMessage &) override {
        backend_.record(event(Event::Kind::short_message, device_, message));
        return MMSYSERR_NOERROR;
    }

    // Records a single event in place of the 32 controller messages the base class would send.
    MMRESULT reset() override {
        backend_.record(event(Event::Kind::reset, device_));
        return MMSYSERR_NOERROR;
    }

    MMRESULT cache_patches(uint16_t bank, uint16_t *patches, uint16_t flags) override {
        // A refused call leaves no event behind.
        if (!backend_.caches_patches(device_)) return MMSYSERR_NOTSUPPORTED;
        Event e = event(Event::Kind::cache_patches, device_);
        e.bank = bank;
        e.flags = flags;
        // Copies 128 masks, so the caller's array must hold that many but need not outlive the
        // call.
        e.patches.assign(patches, patches + 128);
        backend_.record(std::move(e));
        return MMSYSERR_NOERROR;
    }

private:
    CaptureBackend &backend_;
    uint16_t device_;
};

MMRESULT CaptureBackend::open(uint16_t device, std::unique_ptr<MidiPort> &port) {
    {
        // The lock must end with this block: the port's constructor calls record, which takes the
        // same non-recursive mutex and would deadlock.
        std::lock_guard lock(mutex_);
        const midi_capture::Device *d = device_locked(device);
        if (d == nullptr) return MMSYSERR_BADDEVICEID;
        if (d->fails_to_open) return MMSYSERR_ALLOCATED;
    }
    port = std::make_unique<CapturePort>(*this, device);
    return MMSYSERR_NOERROR;
}

// Never destroyed: ports left open at exit still refer to it.
CaptureBackend &the_backend() {
    static auto &backend = *new CaptureBackend;
    return backend;
}

}  // namespace

MidiBackend &capture_midi_backend() { return the_backend(); }

namespace midi_capture {

void configure(const Config &config) {
    // Devices are replaced before the backend is selected, so the first call routed here already
    // sees the new ones.
    the_backend().configure(config);
    use_midi_backend(the_backend());
}

void release() { use_midi_backend_from_environment(); }
std::vector<Event> events() { return the_backend().events(); }
void clear() { the_backend().clear(); }

}  // namespace midi_capture
}  // namespace hl::devices
