#include "platform/devices/soft_synth.h"

#include <fluidsynth.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/devices/opened_library.h"
#include "platform/trace.h"

namespace hl::devices {
namespace {

// clang-format off
#define FLUIDSYNTH_ENTRIES(X)       \
    X(fluid_set_log_function)       \
    X(new_fluid_settings)           \
    X(delete_fluid_settings)        \
    X(fluid_settings_setnum)        \
    X(fluid_settings_setstr)        \
    X(new_fluid_synth)              \
    X(delete_fluid_synth)           \
    X(fluid_synth_sfload)           \
    X(new_fluid_audio_driver)       \
    X(delete_fluid_audio_driver)    \
    X(fluid_synth_noteoff)          \
    X(fluid_synth_noteon)           \
    X(fluid_synth_key_pressure)     \
    X(fluid_synth_cc)               \
    X(fluid_synth_program_change)   \
    X(fluid_synth_channel_pressure) \
    X(fluid_synth_pitch_bend)       \
    X(fluid_synth_system_reset)
// clang-format on
HL_OPENED_LIBRARY(FluidSynth, fluidsynth, HL_FLUIDSYNTH_SONAME, FLUIDSYNTH_ENTRIES)

// FluidSynth's default gain (0.2) is too quiet next to other sound.
constexpr double synth_gain = 0.8;

void log_to_trace(int level, const char *message, void *) { trace("fluidsynth (%d): %s\n", level, message); }

class Synth {
public:
    explicit Synth(const FluidSynth &f) : f_(f) {}
    ~Synth() {
        if (driver_) f_.delete_fluid_audio_driver(driver_);
        if (synth_) f_.delete_fluid_synth(synth_);
        if (settings_) f_.delete_fluid_settings(settings_);
    }

    MMRESULT start() {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            f_.fluid_set_log_function(level, log_to_trace, nullptr);
        const std::string font = find_sound_font();
        if (font.empty()) {
            trace("synthesizer: no sound font (set HARBORLARK_SOUNDFONT)\n");
            return MIDIERR_NODEVICE;
        }
        settings_ = f_.new_fluid_settings();
        if (settings_ == nullptr) return MMSYSERR_NOMEM;
        f_.fluid_settings_setnum(settings_, "synth.gain", synth_gain);
        synth_ = f_.new_fluid_synth(settings_);
        if (synth_ == nullptr) return MMSYSERR_NOMEM;
        if (f_.fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
            trace("synthesizer: cannot load %s\n", font.c_str());
            return MIDIERR_NODEVICE;
        }
        // PulseAudio first: FluidSynth's own preference may be a JACK server
        // that nobody listens to.
        const char *chosen = std::getenv("HARBORLARK_SYNTH_DRIVER");
        for (const char *name : {chosen, "pulseaudio", "alsa"}) {
            if (name == nullptr) continue;
            f_.fluid_settings_setstr(settings_, "audio.driver", name);
            driver_ = f_.new_fluid_audio_driver(settings_, synth_);
            if (driver_ != nullptr) return MMSYSERR_NOERROR;
            trace("synthesizer: audio driver %s failed\n", name);
        }
        return MMSYSERR_NODRIVER;
    }

    void send(const ShortMessage &m) {
        const int channel = m.bytes[0] & 0x0F;
        const int d1 = m.bytes[1], d2 = m.bytes[2];
        switch (m.bytes[0] & 0xF0) {
        case 0x80: f_.fluid_synth_noteoff(synth_, channel, d1); break;
        case 0x90: f_.fluid_synth_noteon(synth_, channel, d1, d2); break;
        case 0xA0: f_.fluid_synth_key_pressure(synth_, channel, d1, d2); break;
        case 0xB0: f_.fluid_synth_cc(synth_, channel, d1, d2); break;
        case 0xC0: f_.fluid_synth_program_change(synth_, channel, d1); break;
        case 0xD0: f_.fluid_synth_channel_pressure(synth_, channel, d1); break;
        case 0xE0: f_.fluid_synth_pitch_bend(synth_, channel, d1 | (d2 << 7)); break;
        default:
            if (m.bytes[0] == 0xFF) f_.fluid_synth_system_reset(synth_);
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
    // A setting that names no regular file gives an empty result; the list below is not tried as a
    // fallback.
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
