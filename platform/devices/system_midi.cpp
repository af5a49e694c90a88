// The machine's MIDI devices: the built-in synthesizer as device 0 (and the
// mapper), then every external port RtMidi finds (ALSA sequencer, JACK).
//
// RtMidi is opened at first use. Its objects are made and freed, and messages
// sent, through its C entries; their ports are reached through the RtMidi
// interface, whose calls are virtual and so need no link to the library.
#include <rtmidi/RtMidi.h>
#include <rtmidi/rtmidi_c.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/midi_backend.h"
#include "platform/devices/opened_library.h"
#include "platform/devices/soft_synth.h"
#include "platform/devices/sound_libraries.h"
#include "platform/trace.h"

namespace hl::devices {
namespace {

// clang-format off
#define RTMIDI_ENTRIES(X)      \
    X(rtmidi_get_compiled_api) \
    X(rtmidi_in_create)        \
    X(rtmidi_in_free)          \
    X(rtmidi_out_create)       \
    X(rtmidi_out_free)         \
    X(rtmidi_out_send_message)
// clang-format on
HL_OPENED_LIBRARY(RtMidiLibrary, rtmidi, HL_RTMIDI_SONAME, RTMIDI_ENTRIES)

constexpr const char *client_name = "Harborlark";
// RtMidiIn's own default.
constexpr unsigned input_queue_limit = 100;

struct ExternalPort {
    RtMidiApi api;
    std::string name;
};

void quiet_errors(RtMidiError::Type, const std::string &text, void *) { trace("rtmidi: %s\n", text.c_str()); }

// RtMidi's type information is the library's, which is opened, not linked: the
// undefined-behaviour sanitizer's check of dynamic types, which would name it,
// stays out of the calls through the RtMidi interface.
#define HL_RTMIDI_CALL __attribute__((no_sanitize("vptr")))

// One RtMidi input or output object of api; its errors go to the trace once made.
class Client {
public:
    HL_RTMIDI_CALL Client(const RtMidiLibrary &library, RtMidiApi api, bool output)
        : library_(library),
          output_(output),
          wrapper_(output ? library.rtmidi_out_create(api, client_name)
                          : library.rtmidi_in_create(api, client_name, input_queue_limit)) {
        // The wrapper's message may be gone with its exception; RtMidi has told stderr already.
        if (wrapper_ != nullptr && !wrapper_->ok) trace("rtmidi: cannot make a client of API %d\n", api);
        if (made()) midi()->setErrorCallback(quiet_errors, nullptr);
    }
    ~Client() {
        if (wrapper_ == nullptr) return;
        output_ ? library_.rtmidi_out_free(wrapper_) : library_.rtmidi_in_free(wrapper_);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // False when the object could not be made (the API's server or kernel support
    // is missing); then only made() may be called.
    bool made() const { return wrapper_ != nullptr && wrapper_->ok && wrapper_->ptr != nullptr; }

    HL_RTMIDI_CALL unsigned port_count() const { return midi()->getPortCount(); }
    HL_RTMIDI_CALL std::string port_name(unsigned port) const { return midi()->getPortName(port); }
    HL_RTMIDI_CALL bool open_port(unsigned port, const std::string &name) const {
        midi()->openPort(port, name);
        return midi()->isPortOpen();
    }

    bool send(const uint8_t *bytes, int size) const {
        return library_.rtmidi_out_send_message(wrapper_, bytes, size) == 0;
    }

private:
    // The wrapped object: an RtMidiOut or an RtMidiIn, reached through their base.
    HL_RTMIDI_CALL RtMidi *midi() const {
        return output_ ? static_cast<RtMidi *>(static_cast<RtMidiOut *>(wrapper_->ptr))
                       : static_cast<RtMidi *>(static_cast<RtMidiIn *>(wrapper_->ptr));
    }

    const RtMidiLibrary &library_;
    bool output_;
    RtMidiWrapper *wrapper_;
};

// The APIs this machine can reach, ALSA before JACK. The ALSA sequencer needs
// the kernel's, and JACK a running server; without them each only complains on every look.
std::vector<RtMidiApi> apis() {
    const RtMidiLibrary *library = rtmidi();
    if (library == nullptr) return {};
    quiet_sound_libraries();
    std::vector<RtMidiApi> compiled(RTMIDI_API_NUM);
    const int count = library->rtmidi_get_compiled_api(compiled.data(), static_cast<unsigned>(compiled.size()));
    compiled.resize(static_cast<size_t>(std::clamp(count, 0, static_cast<int>(compiled.size()))));
    std::error_code error;
    const bool sequencer = std::filesystem::exists("/dev/snd/seq", error);
    std::vector<RtMidiApi> wanted;
    // RtMidi warns on stderr when JACK has no server, before a callback can be set.
    const bool jack = jack_server_running();
    for (RtMidiApi api : {RTMIDI_API_LINUX_ALSA, RTMIDI_API_UNIX_JACK})
        if (std::ranges::find(compiled, api) != compiled.end() && (api != RTMIDI_API_LINUX_ALSA || sequencer) &&
            (api != RTMIDI_API_UNIX_JACK || jack))
            wanted.push_back(api);
    return wanted;
}

// Names of the ports an RtMidi object of api sees; none when the API's server
// or kernel support is missing.
std::vector<std::string> port_names(RtMidiApi api, bool output) {
    std::vector<std::string> names;
    Client client(*rtmidi(), api, output);
    if (client.made()) {
        const unsigned count = client.port_count();
        for (unsigned i = 0; i < count; ++i) names.push_back(client.port_name(i));
    }
    return names;
}

class ExternalMidiPort : public MidiPort {
public:
    explicit ExternalMidiPort(std::unique_ptr<Client> out) : out_(std::move(out)) {}

    MMRESULT send(uint32_t, const ShortMessage &parsed) override {
        if (!out_->send(parsed.bytes, parsed.size)) return MIDIERR_NOTREADY;
        return MMSYSERR_NOERROR;
    }

    MMRESULT cache_patches(uint16_t, uint16_t *, uint16_t) override { return MMSYSERR_NOTSUPPORTED; }

private:
    std::unique_ptr<Client> out_;
};

class SystemBackend : public MidiBackend {
public:
    uint16_t output_count() override {
        std::vector<ExternalPort> found;
        for (RtMidiApi api : apis())
            for (std::string &name : port_names(api, true)) found.push_back({api, std::move(name)});
        std::lock_guard lock(mutex_);
        ports_ = std::move(found);
        counted_ = true;
        return static_cast<uint16_t>(1 + ports_.size());
    }

    MMRESULT output_caps(uint16_t device, MIDIOUTCAPS &caps) override {
        if (device == MIDI_MAPPER) {
            fill_midi_caps(caps, "MIDI Mapper", MOD_MAPPER, MIDICAPS_CACHE);
        } else if (device == 0) {
            fill_midi_caps(caps, soft_synth_name, MOD_SYNTH, MIDICAPS_CACHE);
        } else {
            ExternalPort port;
            if (!external(device, port)) return MMSYSERR_BADDEVICEID;
            fill_midi_caps(caps, port.name, MOD_MIDIPORT, 0);
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT open(uint16_t device, std::unique_ptr<MidiPort> &port) override {
        if (device == 0 || device == MIDI_MAPPER) return open_soft_synth(port);
        ExternalPort wanted;
        if (!external(device, wanted)) return MMSYSERR_BADDEVICEID;
        auto out = std::make_unique<Client>(*rtmidi(), wanted.api, true);
        if (!out->made()) return MIDIERR_NODEVICE;
        // Ports come and go: find this one by its name again.
        for (unsigned i = 0; i < out->port_count(); ++i) {
            if (out->port_name(i) != wanted.name) continue;
            if (!out->open_port(i, "out")) return MIDIERR_NODEVICE;
            port = std::make_unique<ExternalMidiPort>(std::move(out));
            return MMSYSERR_NOERROR;
        }
        return MIDIERR_NODEVICE;
    }

    uint16_t input_count() override {
        size_t count = 1;  // the synthesizer takes MIDI input
        for (RtMidiApi api : apis()) count += port_names(api, false).size();
        return static_cast<uint16_t>(count);
    }

private:
    bool external(uint16_t device, ExternalPort &port) {
        bool counted;
        {
            std::lock_guard lock(mutex_);
            counted = counted_;
        }
        if (!counted) output_count();
        std::lock_guard lock(mutex_);
        if (device == 0 || device > ports_.size()) return false;
        port = ports_[device - 1];
        return true;
    }

    std::mutex mutex_;
    std::vector<ExternalPort> ports_;
    bool counted_ = false;
};

}  // namespace

MidiBackend &system_midi_backend() {
    static auto &backend = *new SystemBackend;
    return backend;
}

}  // namespace hl::devices
