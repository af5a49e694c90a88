// The decoder front shared by both decoder libraries: start-up, stream
// preparation, the per-frame call and the small services. Each library holds
// one front for the whole process, over its own codec.
#pragma once

#include "decoder/front/codec.h"
#include "decoder/decoder_types.h"
#include "decoder/front/device_probe.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace hl::decoder {

// Results of the decoder set-up; 0 is success.
enum SetupStatus : int16_t {
    SETUP_OK = 0,
    SETUP_NO_FRAME_LENGTH = 1,
    SETUP_NOT_VALID = 2,
    SETUP_NOT_LAYER_II = 4,
    SETUP_CORE_REFUSED = 5,
};

class DecoderFront {
public:
    // Start-up: the settings path. The output-device probe runs once, when a call first needs
    // what it finds, so that work owing nothing to the device never waits for it.
    DecoderFront(Codec &codec, std::function<DeviceCaps()> probe);
    // A front fitted to the device given, without a probe (tests, and stream decoders).
    DecoderFront(Codec &codec, const DeviceCaps &device);

    int16_t prepare(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);
    // As prepare, for a decode to a file, which owes nothing to the device: 16-bit samples, the
    // stream's own rate (reduced as `settings` ask) and, for a one-channel stream, one channel.
    int16_t prepare_for_file(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);
    // The decoder set-up alone, with the settings as given (no fitting to the
    // device), examining all `length` bytes: a whole file converted to another file. `format` receives the
    // core's output format; the result is a SetupStatus.
    int16_t set_up_as_given(uint8_t *header, int length, DecodeSettings settings, OutputFormat &format);
    int16_t decode_frame(int32_t *report, const uint8_t *frame, void *output);
    // After the last frame: the PCM bytes placed at `output` (room for one frame), 0 at the end.
    uint32_t drain(void *output) { return output != nullptr ? codec_.drain(output) : 0; }
    void set_decode(DecodeSettings settings);
    int16_t sound_caps(SoundCaps *caps);

    // The probe's results, probing first when nothing has asked for them yet.
    const DeviceCaps &device();
    // The device prepare fits streams to, in place of the one given at start-up.
    void use_device(const DeviceCaps &device);
    const std::string &settings_path() const { return settings_path_; }
    int16_t setup_status() const { return setup_status_; }
    int frame_length() const { return frame_length_; }
    const FrameHeaderInfo &stream_header() const { return stream_header_; }
    DecodeSettings global_settings() const { return global_settings_; }
    // What the self-contained player decodes with: the installed settings,
    // else those of the settings file.
    DecodeSettings player_settings() const;
    bool settings_installed() const { return settings_installed_; }

private:
    // PREPSYNCSOUND's preparation with the adjustment and the sample width given.
    template <typename Adjust>
    int16_t prepare_with(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings, Adjust adjust,
                         int16_t bytes_per_sample);
    int16_t set_up_decoder(uint8_t *header, int length, const DecodeSettings &settings, const OutputFormat &format);

    Codec &codec_;
    std::function<DeviceCaps()> probe_;
    std::once_flag probed_;
    DeviceCaps device_;
    std::string settings_path_;
    FrameHeaderInfo stream_header_{};
    int frame_length_ = 0;
    int16_t setup_status_ = SETUP_OK;
    DecodeSettings global_settings_;
    bool settings_installed_ = false;
    bool tables_pending_ = true;
};

}  // namespace hl::decoder
