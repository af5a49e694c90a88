/** \file
   The LBR encoder as objects: 8000 Hz 16-bit mono PCM in, LBR frames out, one 384-sample frame
   (48 ms) at a time. Plain C, usable from C and C++.

   Threads: every encoder is independent and keeps no state outside itself, so any number of
   encoders may run at once, each used by one thread at a time. The data tables built from
   "TCP32.BIN" and "TAT32.BIN" are built once per process for each distinct content and shared
   read-only by all encoders; lbr_encoder_create may be called from any thread.

   Ownership: lbr_encoder_create returns an encoder the caller owns and frees with
   lbr_encoder_destroy. The encoder never keeps a pointer to the caller's buffers. */
#ifndef HARBORLARK_LBR_ENCODER_H
#define HARBORLARK_LBR_ENCODER_H

#include <stddef.h>
#include <stdint.h>

#include "common/api.h"
#include "common/lbr_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Results of opening an encoder (LBRENCOPEN's results, and lbr_encoder_create's *error). */
enum {
    LBRENC_OK = 0,              /**< opened */
    LBRENC_BAD_DATA_PATH = -1,  /**< no usable path (see each opener) */
    LBRENC_BAD_DATA_FILES = -2, /**< "TCP32.BIN" or "TAT32.BIN" missing, short or inconsistent */
    LBRENC_BAD_RATE = -3        /**< frames at this rate could outgrow the 8-bit length byte */
};

/** The highest bit rate, in kbit/s. A frame's budget is 6 x kbps bytes; the 3-level code may
   overrun its estimate by up to 22 bytes and the last frame also carries the 8-byte trailer,
   all within the length byte's 255. */
#define LBRENC_MAX_KBPS 37

/** An encoder: its settings, data tables, history and frame counter; opaque. */
typedef struct LbrEncoder LbrEncoder;

/** Creates an encoder for kbps kbit/s (frame budget kbps x 6 bytes; 8..16 in normal use, at most
   LBRENC_MAX_KBPS) and a scale-factor spread of sf_spread (0..31; values outside are clamped),
   with the data files read from data_dir: the directory holding "TCP32.BIN" and "TAT32.BIN",
   of any length, with or without a trailing '/' (one ending in '\\', the other separator
   LBRENCOPEN takes, is used as it stands). Its history starts as silence and its frame counter
   at 0. data_dir is not kept.
   On failure returns NULL and sets *error (if error is non-NULL) to LBRENC_BAD_DATA_PATH
   (data_dir NULL or empty), LBRENC_BAD_DATA_FILES (also when out of memory) or
   LBRENC_BAD_RATE; on success *error is LBRENC_OK. */
HL_API LbrEncoder *lbr_encoder_create(int kbps, int sf_spread, const char *data_dir, int *error);

/** Opens the encoder again as lbr_encoder_create would make it, except that the frame counter
   carries on (how LBRENCOPEN's single encoder goes from one stream to the next). Returns an
   LBRENC_* result (LBRENC_BAD_DATA_PATH also for a NULL encoder); on failure the encoder codes
   nothing (lbr_encoder_prime and lbr_encoder_encode return 0) until it is opened again. */
HL_API int lbr_encoder_reopen(LbrEncoder *encoder, int kbps, int sf_spread, const char *data_dir);

/** Replaces the history by the n samples of pcm, audio that precedes the stream: the last 1152
   at most are kept, and fewer than 384 are preceded by silence; a NULL pcm counts as n = 0, a
   silent history. The frame counter is not touched. Returns the number of samples taken; 0 for
   a NULL encoder. */
HL_API size_t lbr_encoder_prime(LbrEncoder *encoder, const int16_t *pcm, size_t n);

/** Codes `frames` (>= 1) frames of LBR_FRAME_SAMPLES (384) samples from pcm into out, frames
   back to back, each starting with its length byte. out holds out_size bytes, which must be at
   least 255 x frames (LBR_MAX_FRAME_BYTES * frames + LBR_TRAILER_BYTES always suffices). With
   final != 0 the last frame carries the end-of-stream trailer, which holds the number of
   frames this encoder has coded (modulo 65536). Returns the bytes written; 0 when refused
   (NULL arguments, frames 0, out_size too small, a failed reopen), in which case nothing was coded and the
   encoder is unchanged. */
HL_API size_t lbr_encoder_encode(LbrEncoder *encoder, const int16_t *pcm, size_t frames, uint8_t *out, size_t out_size,
                                 int final);

/** Frees the encoder; NULL is harmless. */
HL_API void lbr_encoder_destroy(LbrEncoder *encoder);

/** The decoded sound lags the encoder's input by this many samples: the encoder's staging (96)
   and the filter banks (481). */
#define LBR_CODEC_DELAY 577

/** The frames a stream of `samples` input samples is coded in, padded with silence: whole
   frames, enough of them for the codec's delay to let the last input sample out (at least one,
   even for no input). */
static inline size_t lbr_encoder_padded_frames(size_t samples) {
    return (samples + LBR_CODEC_DELAY + LBR_FRAME_SAMPLES - 1) / LBR_FRAME_SAMPLES;
}

#ifdef __cplusplus
}
#endif

#endif
