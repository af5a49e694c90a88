// qsadmpg: the MPEG audio Layer II decoder (decoder front over libmpg123).
// Call the entries as qsadmpg::NAME; the unqualified C names are shared with
// the other decoder library.
#pragma once

#define HL_DECODER_NAMESPACE qsadmpg
#include "decoder/decoder_front.h"
#undef HL_DECODER_NAMESPACE
