// Records and C exports shared by both decoder libraries, qsadlbr (LBR) and
// qsadmpg (MPEG audio Layer II). Both export the same C names; a process that
// holds both reaches each library's own functions through the namespaced
// entries of qsadlbr.h and qsadmpg.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/records.h"

extern "C" {

// The fields of an MPEG audio frame header (layer 3 = Layer I, 2 = Layer II,
// 1 = Layer III; mode 3 = single channel), plus a valid mark: 0x0FFF after
// GETHEADINFO succeeds.
struct FrameHeaderInfo {
    int16_t valid;
    int16_t id;
    int16_t layer;
    int16_t protection;
    int16_t bitrate_index;
    int16_t sampling_index;
    int16_t padding;
    int16_t private_bit;
    int16_t mode;
    int16_t mode_extension;
    int16_t copyright;
    int16_t original;
    int16_t emphasis;
};

// What the output device probe found.
struct SoundCaps {
    int16_t channels;
    uint16_t max_stereo_rate;
    uint16_t max_mono_rate;
    int16_t bits_per_sample;
};

// Failures of PREPSYNCSOUND.
enum : int16_t {
    DECODE_HEADER_NOT_RECOGNISED = -6,
    DECODE_SETUP_FAILED = -7,
};

// Prepares the stream whose first `length` bytes are at `header`, fills
// `format` with the PCM output format and returns the PCM bytes of one frame
// (negative on failure). qsadlbr may rewrite the first 16 bytes of `header`.
int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);

// Decodes one whole frame into `output` (room for 768 bytes for LBR, 4608 for
// MPEG). `*report`: bytes written in the high 16 bits, frame bytes consumed in
// the low 16 bits, 0 when the frame cannot be decoded. Returns 1 when the low
// half is nonzero.
int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output);

// Fills `info` from the four MPEG header bytes at `data`; 1 when they begin
// with a sync, else 0 with `info` cleared.
int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data);

// Installs the settings of the self-contained player.
void SETDECODE(DecodeSettings settings);

// Fills `caps` from the device probe and returns the bits per sample.
int16_t GETSOUNDCAPS(SoundCaps *caps);

// Reads the "Decode" settings from the settings file `path`; missing or
// out-of-range values become the defaults, which are written back.
void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings);

// Library exit; nothing to do. Returns 1.
int16_t WEP(int16_t exit_type);

}  // extern "C"

static_assert(sizeof(FrameHeaderInfo) == 26);
static_assert(offsetof(FrameHeaderInfo, emphasis) == 24);
static_assert(sizeof(SoundCaps) == 8);
