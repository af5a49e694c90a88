/*
 * Keeps decoding settings inside the ranges that the rate table is indexed with, and fits them to
 * a stream and an output device. Values passed in go through sanitise, while those read from a
 * file are checked key by key as they are read. adjust_settings expects settings that are already
 * in range, and it may change the header as well as the settings.
 */
#include "decoder/front/decode_settings.h"

#include "platform/settings.h"

#include <string>

namespace hl::decoder {
namespace {

// [ID][sampling-frequency index][reduction]
constexpr uint32_t kOutputRates[2][3][3] = {
    {{22050, 11025, 5512}, {24000, 12000, 6000}, {16000, 8000, 4000}},
    {{44100, 22050, 11025}, {48000, 24000, 12000}, {32000, 16000, 8000}},
};

int16_t in_range(int16_t value, int16_t highest, int16_t fallback) {
    return value >= 0 && value <= highest ? value : fallback;
}

int16_t read_setting(const char *path, const char *key, int16_t highest, int16_t fallback) {
    // The -1 lies outside the accepted range, so a missing key takes the same repair path as a bad
    // value.
    const int16_t value = GetPrivateProfileInt(kSettingsSection, key, -1, path);
    if (value >= 0 && value <= highest) return value;
    WritePrivateProfileString(kSettingsSection, key, std::to_string(fallback).c_str(), path);
    return fallback;
}

}  // namespace

DecodeSettings sanitise(DecodeSettings settings) {
    return {in_range(settings.reduction, REDUCTION_QUARTER, kDefaultSettings.reduction),
            in_range(settings.precision, PRECISION_QUICK, kDefaultSettings.precision),
            in_range(settings.mode, MODE_RIGHT, kDefaultSettings.mode)};
}

DecodeSettings read_settings_file(const char *path) {
    DecodeSettings settings;
    settings.reduction = read_setting(path, "nr", REDUCTION_QUARTER, kDefaultSettings.reduction);
    settings.precision = read_setting(path, "nt", PRECISION_QUICK, kDefaultSettings.precision);
    settings.mode = read_setting(path, "nc", MODE_RIGHT, kDefaultSettings.mode);
    return settings;
}

uint32_t output_rate(int id, int sampling_index, int reduction) {
    // The 0 is below any device limit, so an unknown rate also ends the loop in adjust_settings at
    // once.
    if (id < 0 || id > 1 || sampling_index < 0 || sampling_index > 2 || reduction < 0 || reduction > 2) return 0;
    return kOutputRates[id][sampling_index][reduction];
}

int16_t output_channels(int16_t mode) { return mode == MODE_STEREO ? 2 : 1; }

int16_t stream_channels(int16_t header_mode) { return header_mode == 3 ? 1 : 2; }

void adjust_settings(FrameHeaderInfo &header, DecodeSettings &settings, const DeviceCaps &device) {
    // The mode is settled first because its channel count picks the limit below.
    if (stream_channels(header.mode) == 1 || device.channels == 1) settings.mode = MODE_MONO;
    if (output_rate(header.id, header.sampling_index, REDUCTION_FULL) == 48000) header.sampling_index = 0;
    const uint32_t limit = output_channels(settings.mode) == 1 ? device.max_mono_rate : device.max_stereo_rate;
    // For a 44100 Hz stream and a limit of 11025, reductions 0 and 1 give 44100 and 22050, so the
    // loop stops at 2 with 11025.
    while (output_rate(header.id, header.sampling_index, settings.reduction) > limit &&
           settings.reduction < REDUCTION_QUARTER) {
        ++settings.reduction;
    }
}

}  // namespace hl::decoder
