/** \file
   The LBR decoder as objects: LBR frames in, 8000 Hz 16-bit mono PCM out, 384 samples (48 ms)
   a frame. Plain C, usable from C and C++.

   Threads: every decoder is independent and keeps no state outside itself; the filter bank's
   constant tables are built once per process, safely from any thread. Any number of decoders
   may run at once, each used by one thread at a time.

   Ownership: lbr_decoder_create returns a decoder the caller owns and frees with
   lbr_decoder_destroy. The decoder never keeps a pointer to the caller's buffers.

   A file's frames start at the frames_offset lbr_file_probe (common/lbr_format.h) reports. A
   fresh decoder fed them in turn gives the samples the library's exports (PREPSYNCSOUND,
   DECODEANAUDIOFRAME) give for the file when it is the first stream they decode in the
   process: their single decoder lets the previous stream ring out into the next. */
#ifndef HARBORLARK_LBR_DECODER_H
#define HARBORLARK_LBR_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include "common/lbr_format.h"

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A decoder: the filter bank's state between frames; opaque. */
typedef struct LbrDecoder LbrDecoder;

/** A decoder at the start of a stream; NULL when out of memory. */
HL_API LbrDecoder *lbr_decoder_create(void);

/** Starts a new stream: all state is cleared, as in a fresh decoder. NULL is harmless. */
HL_API void lbr_decoder_reset(LbrDecoder *decoder);

/** Decodes the frame at `frame` (its first byte is the length byte L, which counts itself) from
   the `available` bytes there into LBR_FRAME_SAMPLES samples of pcm. A frame of length 1 is
   empty: its samples are what the filter bank still rings out. Reads no byte past frame + L.
   Returns L, the bytes consumed; 0 when L is 0, available < L or an argument is NULL, in which
   case pcm and the decoder are unchanged. */
HL_API size_t lbr_decoder_decode(LbrDecoder *decoder, const uint8_t *frame, size_t available,
                                 int16_t pcm[LBR_FRAME_SAMPLES]);

/** Frees the decoder; NULL is harmless. */
HL_API void lbr_decoder_destroy(LbrDecoder *decoder);

#ifdef __cplusplus
}
#endif

#endif
