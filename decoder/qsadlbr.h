/** \file
 * qsadlbr: the LBR decoder (decoder front and LBR core).
 * Call the entries as qsadlbr::NAME; the unqualified C names are shared with
 * the other decoder library. The entries are declared, and documented, in decoder_front.h. */
#pragma once

/** The namespace decoder_front.h declares this library's entries in while it is read. */
#define HL_DECODER_NAMESPACE qsadlbr
#include "decoder/decoder_front.h"
#undef HL_DECODER_NAMESPACE
