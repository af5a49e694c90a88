// The MIDI output exports: handles, message parsing (with running status) and
// backend choice.
#include "platform/devices/midi_out.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/devices/backend_choice.h"
#include "platform/devices/midi_backend.h"
#include "common/guard.h"
#include "platform/handle_table.h"

namespace hl::devices {
namespace {

// A handle may be used from several threads at once (the playback timer's and
// the caller's): its lock keeps the running status and the port's message
// order whole.
struct OpenMidi {
    std::mutex lock;
    // Destroying the port closes the device, which happens when the last shared_ptr to this record
    // goes.
    std::unique_ptr<MidiPort> port;
    // 0 means none is in effect; a real status byte is at least 0x80, so the two cannot be
    // confused.
    uint8_t running_status = 0;
};

// Guards only the table. It is never held together with an OpenMidi's lock, so the two have no
// order to respect.
std::mutex table_mutex;
// Never destroyed, like the wave handles: ports open at exit are left alone.
auto &table = *new platform::detail::handle_table<std::shared_ptr<OpenMidi>>;

// Returns a shared copy, not a pointer into the table, so a midiOutClose on another thread cannot
// destroy the port while the caller still uses it. Null for an unknown handle.
std::shared_ptr<OpenMidi> find(uint16_t handle) {
    std::lock_guard lock(table_mutex);
    auto *found = table.find(handle);
    return found ? *found : nullptr;
}

// Data bytes after a status byte; -1 for statuses a short message cannot carry.
int data_bytes(uint8_t status) {
    // Channel messages are decided by the high nibble, since the low one is the channel: 0xC5
    // takes one byte, 0x93 two. System messages need the whole byte: 0xF2 takes two, 0xF8 none.
    // The argument must be a status byte; a data byte would fall into the default and give 2.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: break;
    default: return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    case 0xF0:
    case 0xF7: return -1;
    default: return 0;
    }
}

MidiBackend &from_environment() {
    const char *name = std::getenv("HARBORLARK_MIDI");
    if (name != nullptr && std::strcmp(name, "capture") == 0) return capture_midi_backend();
    // Unset, empty and "system" select the system backend silently; only an unknown name is
    // reported.
    if (name != nullptr && *name != '\0' && std::strcmp(name, "system") != 0)
        std::fprintf(stderr,
                     "harborlark: HARBORLARK_MIDI=%s names no MIDI backend (system, capture); "
                     "using system\n",
                     name);
    return system_midi_backend();
}

BackendChoice<MidiBackend> choice(from_environment);

}  // namespace

MidiBackend &midi_backend() { return choice.get(); }
void use_midi_backend(MidiBackend &backend) { choice.use(backend); }
void use_midi_backend_from_environment() { choice.use_from_environment(); }

// The default for ports without a reset of their own: 32 messages, two for each of the 16
// channels. For channel 2, all notes off is 0x7BB2: status 0xB2, controller 123, value 0. Sustain
// is released first, as a held pedal would keep notes sounding after they are turned off. The
// first failing send ends the loop and its result is returned.
MMRESULT MidiPort::reset() {
    for (uint8_t channel = 0; channel < 16; ++channel) {
        const auto status = static_cast<uint8_t>(0xB0 | channel);
        for (uint8_t controller : {64, 123}) {  // sustain off, all notes off
            const uint32_t message = status | (uint32_t{controller} << 8);
            if (MMRESULT result = send(message, ShortMessage{{status, controller, 0}, 3})) return result;
        }
    }
    return MMSYSERR_NOERROR;
}

void fill_midi_caps(MIDIOUTCAPS &caps, const std::string &name, uint16_t technology, uint32_t support) {
    caps = MIDIOUTCAPS{};
    caps.vDriverVersion = 0x0100;
    // Copies at most 31 characters; the terminating zero comes from clearing the record above.
    std::strncpy(caps.szPname, name.c_str(), sizeof caps.szPname - 1);
    caps.wTechnology = technology;
    caps.wVoices = technology == MOD_MIDIPORT ? 0 : 256;
    caps.wNotes = technology == MOD_MIDIPORT ? 0 : 256;
    caps.wChannelMask = 0xFFFF;
    caps.dwSupport = support;
}

}  // namespace hl::devices

using namespace hl::devices;

extern "C" {

uint16_t midiOutGetNumDevs(void) {
    return hl::guarded<uint16_t>(0, [] { return midi_backend().output_count(); });
}

MMRESULT midiOutGetDevCaps(uint16_t device, MIDIOUTCAPS *caps, uint16_t size) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        if (caps == nullptr) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        MidiBackend &backend = midi_backend();
        if (device != MIDI_MAPPER && device >= backend.output_count())
            return static_cast<MMRESULT>(MMSYSERR_BADDEVICEID);
        MIDIOUTCAPS full{};
        if (MMRESULT result = backend.output_caps(device, full)) return result;
        std::memcpy(caps, &full, std::min<size_t>(size, sizeof full));
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT midiOutOpen(HMIDIOUT *handle, uint16_t device, void *callback, uintptr_t, uint32_t) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        if (handle == nullptr) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        *handle = 0;
        if (callback != nullptr) return static_cast<MMRESULT>(MMSYSERR_NOTSUPPORTED);
        MidiBackend &backend = midi_backend();
        if (device != MIDI_MAPPER && device >= backend.output_count())
            return static_cast<MMRESULT>(MMSYSERR_BADDEVICEID);
        auto open = std::make_shared<OpenMidi>();
        if (MMRESULT result = backend.open(device, open->port)) return result;
        std::lock_guard lock(table_mutex);
        *handle = table.insert(std::move(open));
        return static_cast<MMRESULT>(*handle == 0 ? MMSYSERR_NOMEM : MMSYSERR_NOERROR);
    });
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        auto open = find(handle);
        if (!open) return static_cast<MMRESULT>(MMSYSERR_INVALHANDLE);
        std::lock_guard lock(open->lock);
        ShortMessage parsed{};
        const auto byte = [&](int i) { return static_cast<uint8_t>(message >> (8 * i)); };
        int next = 0;
        uint8_t status = byte(0);
        if (status < 0x80) {
            // Running status: the message starts with data.
            status = open->running_status;
            if (status == 0) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        } else {
            next = 1;
        }
        const int count = data_bytes(status);
        if (count < 0) return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        parsed.bytes[0] = status;
        for (int i = 0; i < count; ++i) parsed.bytes[1 + i] = byte(next + i) & 0x7F;
        parsed.size = static_cast<uint8_t>(1 + count);
        if (status < 0xF0) open->running_status = status;
        if (status >= 0xF0 && status < 0xF8) open->running_status = 0;
        const uint32_t packed = parsed.bytes[0] | (uint32_t{parsed.bytes[1]} << 8) | (uint32_t{parsed.bytes[2]} << 16);
        return open->port->send(packed, parsed);
    });
}

MMRESULT midiOutReset(HMIDIOUT handle) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        auto open = find(handle);
        if (!open) return static_cast<MMRESULT>(MMSYSERR_INVALHANDLE);
        std::lock_guard lock(open->lock);
        open->running_status = 0;
        return open->port->reset();
    });
}

MMRESULT midiOutClose(HMIDIOUT handle) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        std::shared_ptr<OpenMidi> open;
        {
            std::lock_guard lock(table_mutex);
            auto *found = table.find(handle);
            if (found == nullptr) return static_cast<MMRESULT>(MMSYSERR_INVALHANDLE);
            open = std::move(*found);
            table.erase(handle);
        }
        return static_cast<MMRESULT>(MMSYSERR_NOERROR);
    });
}

MMRESULT midiOutCachePatches(HMIDIOUT handle, uint16_t bank, uint16_t *patches, uint16_t flags) {
    return hl::guarded<MMRESULT>(MMSYSERR_NOMEM, [&] {
        auto open = find(handle);
        if (!open) return static_cast<MMRESULT>(MMSYSERR_INVALHANDLE);
        if (patches == nullptr || flags < MIDI_CACHE_ALL || flags > MIDI_UNCACHE)
            return static_cast<MMRESULT>(MMSYSERR_INVALPARAM);
        std::lock_guard lock(open->lock);
        return open->port->cache_patches(bank, patches, flags);
    });
}

uint16_t midiInGetNumDevs(void) {
    return hl::guarded<uint16_t>(0, [] { return midi_backend().input_count(); });
}

}  // extern "C"
