/** \file
 * qsaelbr: the LBR encoder. Turns 8000 Hz 16-bit mono PCM into LBR frames, one 384-sample
 * frame at a time. These exports drive a single library-wide encoder: one stream is encoded at
 * a time, from one thread. For several streams at once, use the encoder objects of
 * lbr_encoder.h, which also define the result codes. */
#pragma once

#include <stdint.h>

#include "encoder/lbr_encoder.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Opens the encoder for `kbps` kbit/s (frame budget kbps x 6 bytes; 8..16 in normal use, at
/// most LBRENC_MAX_KBPS) and a scale-factor spread of `sf_spread` (0..31). The data files are
/// read from the directory of `data_path` (everything up to its last '/' or '\\'); its file
/// name part is not used. Results: LBRENC_OK; LBRENC_BAD_RATE above LBRENC_MAX_KBPS;
/// LBRENC_BAD_DATA_PATH for a null path, one of 128 characters or more, or one without a
/// directory part; LBRENC_BAD_DATA_FILES. On failure the encoder is closed. The frame counter
/// carries on from the previous stream.
HL_API int16_t LBRENCOPEN(int16_t kbps, int16_t sf_spread, const char *data_path);

/// Replaces the history by `n` samples of audio that precede the stream (the last 1152 at
/// most; fewer than 384 are preceded by silence). Returns the number taken, 0 when not open.
HL_API uint16_t LBRENCPRIME(const int16_t *pcm, uint16_t n);

/// Codes `count` (1..21) frames of 384 samples from `pcm` into `out`, frames back to back.
/// With `final` non-zero the last frame carries the 8-byte end-of-stream trailer. A frame takes
/// at most 6 x kbps + 22 bytes and the trailer 8 more, so `out` needs room for count frames of
/// that size plus 8 bytes; 255 bytes a frame is always enough. Returns the bytes written, 0 when
/// refused (not open, `count` out of range).
HL_API uint16_t LBRENCODE(const int16_t *pcm, uint8_t *out, uint16_t count, int16_t final);

/// Closes the encoder; harmless when it is not open. Returns 0.
HL_API int16_t LBRENCCLOSE(void);

#ifdef __cplusplus
}  // extern "C"
#endif
