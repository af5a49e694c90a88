// The machine's MIDI devices: the built-in synthesizer as device 0 (and the
// mapper), then every external port RtMidi finds (ALSA sequencer, JACK).
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/sound_libraries.h"
#include "platform/devices/midi_backend.h"
#include "platform/devices/soft_synth.h"
#include "platform/trace.h"

namespace hl::devices {
namespace {

constexpr const char *client_name = "Harborlark";

struct ExternalPort {
    RtMidi::Api api;
    std::string name;
};

void quiet_errors(RtMidiError::Type, const std::string &text, void *) { trace("rtmidi: %s\n", text.c_str()); }

// The APIs this machine can reach, ALSA before JACK. The ALSA sequencer needs
// the kernel's, and JACK a running server; without them each only complains on every look.
std::vector<RtMidi::Api> apis() {
    quiet_sound_libraries();
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    std::error_code error;
    const bool sequencer = std::filesystem::exists("/dev/snd/seq", error);
    std::vector<RtMidi::Api> wanted;
    // RtMidi warns on stderr when JACK has no server, before a callback can be set.
    const bool jack = jack_server_running();
    for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK})
        if (std::ranges::find(compiled, api) != compiled.end() && (api != RtMidi::LINUX_ALSA || sequencer) &&
            (api != RtMidi::UNIX_JACK || jack))
            wanted.push_back(api);
    return wanted;
}

// Names of the ports an RtMidi object of api sees; none when the API's server
// or kernel support is missing.
template <class Midi>
std::vector<std::string> port_names(RtMidi::Api api) {
    std::vector<std::string> names;
    try {
        Midi midi(api, client_name);
        midi.setErrorCallback(quiet_errors, nullptr);
        const unsigned count = midi.getPortCount();
        for (unsigned i = 0; i < count; ++i) names.push_back(midi.getPortName(i));
    } catch (const RtMidiError &error) {
        trace("rtmidi: %s\n", error.what());
    }
    return names;
}

class ExternalMidiPort : public MidiPort {
public:
    explicit ExternalMidiPort(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}

    MMRESULT send(uint32_t, const ShortMessage &parsed) override {
        try {
            out_->sendMessage(parsed.bytes, parsed.size);
            return MMSYSERR_NOERROR;
        } catch (const RtMidiError &error) {
            trace("rtmidi: %s\n", error.what());
            return MIDIERR_NOTREADY;
        }
    }

    MMRESULT cache_patches(uint16_t, uint16_t *, uint16_t) override { return MMSYSERR_NOTSUPPORTED; }

private:
    std::unique_ptr<RtMidiOut> out_;
};

class SystemBackend : public MidiBackend {
public:
    uint16_t output_count() override {
        std::vector<ExternalPort> found;
        for (RtMidi::Api api : apis())
            for (std::string &name : port_names<RtMidiOut>(api)) found.push_back({api, std::move(name)});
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
        try {
            auto out = std::make_unique<RtMidiOut>(wanted.api, client_name);
            out->setErrorCallback(quiet_errors, nullptr);
            // Ports come and go: find this one by its name again.
            for (unsigned i = 0; i < out->getPortCount(); ++i) {
                if (out->getPortName(i) != wanted.name) continue;
                out->openPort(i, "out");
                if (!out->isPortOpen()) return MIDIERR_NODEVICE;
                port = std::make_unique<ExternalMidiPort>(std::move(out));
                return MMSYSERR_NOERROR;
            }
        } catch (const RtMidiError &error) {
            trace("rtmidi: %s\n", error.what());
        }
        return MIDIERR_NODEVICE;
    }

    uint16_t input_count() override {
        size_t count = 1;  // the synthesizer takes MIDI input
        for (RtMidi::Api api : apis()) count += port_names<RtMidiIn>(api).size();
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
