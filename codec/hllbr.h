/** \file
 * hllbr, the LBR codec: the recording format (common/lbr_format.h), the decoder objects
   (decoder/lbr_decoder.h) and the encoder objects (encoder/lbr_encoder.h). Plain C; needs
   nothing but the C and C++ runtime and libm, so that a program that only converts files
   loads no sound-device library. Link with -lhllbr (pkg-config hllbr). The thread rules are
   those of the two object headers. */
#ifndef HARBORLARK_HLLBR_H
#define HARBORLARK_HLLBR_H

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"
#include "encoder/lbr_encoder.h"

#endif
