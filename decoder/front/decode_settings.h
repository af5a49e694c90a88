// The decoding settings: defaults, the settings file, the output-rate table
// and their adjustment to a stream and a device.
#pragma once

#include "common/records.h"
#include "decoder/decoder_types.h"
#include "decoder/front/device_probe.h"

#include <cstdint>

namespace hl::decoder {

enum Reduction : int16_t { REDUCTION_FULL = 0, REDUCTION_HALF = 1, REDUCTION_QUARTER = 2 };
enum Precision : int16_t { PRECISION_INTEGER = 0, PRECISION_FLOATING = 1, PRECISION_MIXED = 2, PRECISION_QUICK = 3 };
enum ChannelMode : int16_t { MODE_STEREO = 0, MODE_MONO = 1, MODE_LEFT = 2, MODE_RIGHT = 3 };

inline constexpr DecodeSettings kDefaultSettings{REDUCTION_QUARTER, PRECISION_QUICK, MODE_STEREO};
inline constexpr const char *kSettingsFile = "QMSOUND.INI";
inline constexpr const char *kSettingsSection = "Decode";

// Each field outside its range becomes its default: the values index tables
// and shift counts.
DecodeSettings sanitise(DecodeSettings settings);

// Reads "nr", "nt" and "nc" of section "Decode"; a missing or out-of-range
// value is replaced by its default, which is written back to the file.
DecodeSettings read_settings_file(const char *path);

// Output rate in Hz for an MPEG ID (0, 1), sampling-frequency index (0..2)
// and reduction; 0 outside the table.
uint32_t output_rate(int id, int sampling_index, int reduction);

int16_t output_channels(int16_t mode);
int16_t stream_channels(int16_t header_mode);

// Fits the settings to the stream and the device: mono when either has one
// channel, a 48000 Hz stream announced at the 44100 Hz family, and the
// reduction raised until the rate fits the device's limit.
void adjust_settings(FrameHeaderInfo &header, DecodeSettings &settings, const DeviceCaps &device);

}  // namespace hl::decoder
