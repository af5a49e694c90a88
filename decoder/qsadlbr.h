// qsadlbr: the LBR decoder (decoder front and LBR core).
// Call the entries as qsadlbr::NAME; the unqualified C names are shared with
// the other decoder library.
#pragma once

#define HL_DECODER_NAMESPACE qsadlbr
#include "decoder/decoder_front.h"
#undef HL_DECODER_NAMESPACE
