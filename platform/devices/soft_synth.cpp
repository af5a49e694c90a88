#include "platform/devices/soft_synth.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/trace.h"

namespace hl::devices {
namespace {

// FluidSynth and the many libraries it needs are loaded only once a MIDI device is
// opened, so that programs playing wave audio start without them.
struct FluidSynth {
    decltype(&::fluid_set_log_function) set_log_function;
    decltype(&::new_fluid_settings) new_settings;
    decltype(&::delete_fluid_settings) delete_settings;
    decltype(&::fluid_settings_setnum) settings_setnum;
    decltype(&::fluid_settings_setstr) settings_setstr;
    decltype(&::new_fluid_synth) new_synth;
    decltype(&::delete_fluid_synth) delete_synth;
    decltype(&::fluid_synth_sfload) sfload;
    decltype(&::new_fluid_audio_driver) new_audio_driver;
    decltype(&::delete_fluid_audio_driver) delete_audio_driver;
    decltype(&::fluid_synth_noteoff) noteoff;
    decltype(&::fluid_synth_noteon) noteon;
    decltype(&::fluid_synth_key_pressure) key_pressure;
    decltype(&::fluid_synth_cc) cc;
    decltype(&::fluid_synth_program_change) program_change;
    decltype(&::fluid_synth_channel_pressure) channel_pressure;
    decltype(&::fluid_synth_pitch_bend) pitch_bend;
    decltype(&::fluid_synth_system_reset) system_reset;
};

// The library's entries, or null when it cannot be loaded. It stays loaded: its
// audio driver threads may outlive any one synthesizer.
const FluidSynth *fluidsynth() {
    static const FluidSynth *loaded = []() -> const FluidSynth * {
        void *library = dlopen(HL_FLUIDSYNTH_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            trace("synthesizer: %s\n", dlerror());
            return nullptr;
        }
        static FluidSynth f;
        bool complete = true;
        auto find = [&](auto &entry, const char *name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
            if (entry == nullptr) {
                trace("synthesizer: %s has no %s\n", HL_FLUIDSYNTH_SONAME, name);
                complete = false;
            }
        };
        find(f.set_log_function, "fluid_set_log_function");
        find(f.new_settings, "new_fluid_settings");
        find(f.delete_settings, "delete_fluid_settings");
        find(f.settings_setnum, "fluid_settings_setnum");
        find(f.settings_setstr, "fluid_settings_setstr");
        find(f.new_synth, "new_fluid_synth");
        find(f.delete_synth, "delete_fluid_synth");
        find(f.sfload, "fluid_synth_sfload");
        find(f.new_audio_driver, "new_fluid_audio_driver");
        find(f.delete_audio_driver, "delete_fluid_audio_driver");
        find(f.noteoff, "fluid_synth_noteoff");
        find(f.noteon, "fluid_synth_noteon");
        find(f.key_pressure, "fluid_synth_key_pressure");
        find(f.cc, "fluid_synth_cc");
        find(f.program_change, "fluid_synth_program_change");
        find(f.channel_pressure, "fluid_synth_channel_pressure");
        find(f.pitch_bend, "fluid_synth_pitch_bend");
        find(f.system_reset, "fluid_synth_system_reset");
        return complete ? &f : nullptr;
    }();
    return loaded;
}

// FluidSynth's default gain (0.2) is too quiet next to other sound.
constexpr double synth_gain = 0.8;

void log_to_trace(int level, const char *message, void *) { trace("fluidsynth (%d): %s\n", level, message); }

class Synth {
public:
    explicit Synth(const FluidSynth &f) : f_(f) {}
    ~Synth() {
        if (driver_) f_.delete_audio_driver(driver_);
        if (synth_) f_.delete_synth(synth_);
        if (settings_) f_.delete_settings(settings_);
    }

    MMRESULT start() {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            f_.set_log_function(level, log_to_trace, nullptr);
        const std::string font = find_sound_font();
        if (font.empty()) {
            trace("synthesizer: no sound font (set HARBORLARK_SOUNDFONT)\n");
            return MIDIERR_NODEVICE;
        }
        settings_ = f_.new_settings();
        if (settings_ == nullptr) return MMSYSERR_NOMEM;
        f_.settings_setnum(settings_, "synth.gain", synth_gain);
        synth_ = f_.new_synth(settings_);
        if (synth_ == nullptr) return MMSYSERR_NOMEM;
        if (f_.sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
            trace("synthesizer: cannot load %s\n", font.c_str());
            return MIDIERR_NODEVICE;
        }
        // PulseAudio first: FluidSynth's own preference may be a JACK server
        // that nobody listens to.
        const char *chosen = std::getenv("HARBORLARK_SYNTH_DRIVER");
        for (const char *name : {chosen, "pulseaudio", "alsa"}) {
            if (name == nullptr) continue;
            f_.settings_setstr(settings_, "audio.driver", name);
            driver_ = f_.new_audio_driver(settings_, synth_);
            if (driver_ != nullptr) return MMSYSERR_NOERROR;
            trace("synthesizer: audio driver %s failed\n", name);
        }
        return MMSYSERR_NODRIVER;
    }

    void send(const ShortMessage &m) {
        const int channel = m.bytes[0] & 0x0F;
        const int d1 = m.bytes[1], d2 = m.bytes[2];
        switch (m.bytes[0] & 0xF0) {
        case 0x80: f_.noteoff(synth_, channel, d1); break;
        case 0x90: f_.noteon(synth_, channel, d1, d2); break;
        case 0xA0: f_.key_pressure(synth_, channel, d1, d2); break;
        case 0xB0: f_.cc(synth_, channel, d1, d2); break;
        case 0xC0: f_.program_change(synth_, channel, d1); break;
        case 0xD0: f_.channel_pressure(synth_, channel, d1); break;
        case 0xE0: f_.pitch_bend(synth_, channel, d1 | (d2 << 7)); break;
        default:
            if (m.bytes[0] == 0xFF) f_.system_reset(synth_);
        }
    }

private:
    const FluidSynth &f_;
    fluid_settings_t *settings_ = nullptr;
    fluid_synth_t *synth_ = nullptr;
    fluid_audio_driver_t *driver_ = nullptr;
};

std::mutex synth_mutex;
std::weak_ptr<Synth> running;

class SynthPort : public MidiPort {
public:
    explicit SynthPort(std::shared_ptr<Synth> synth) : synth_(std::move(synth)) {}

    MMRESULT send(uint32_t, const ShortMessage &parsed) override {
        synth_->send(parsed);
        return MMSYSERR_NOERROR;
    }

    // Every patch of the sound font is always loaded.
    MMRESULT cache_patches(uint16_t, uint16_t *, uint16_t) override { return MMSYSERR_NOERROR; }

private:
    std::shared_ptr<Synth> synth_;
};

}  // namespace

std::string find_sound_font() {
    std::error_code error;
    if (const char *setting = std::getenv("HARBORLARK_SOUNDFONT"); setting != nullptr && *setting != '\0')
        return std::filesystem::is_regular_file(setting, error) ? setting : "";
    for (const char *path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/FluidR3_GM.sf3",
                             "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return "";
}

MMRESULT open_soft_synth(std::unique_ptr<MidiPort> &port) {
    std::lock_guard lock(synth_mutex);
    std::shared_ptr<Synth> synth = running.lock();
    if (!synth) {
        const FluidSynth *library = fluidsynth();
        if (library == nullptr) return MMSYSERR_NODRIVER;
        synth = std::make_shared<Synth>(*library);
        if (MMRESULT result = synth->start()) return result;
        running = synth;
    }
    port = std::make_unique<SynthPort>(std::move(synth));
    return MMSYSERR_NOERROR;
}

}  // namespace hl::devices
