/** \file
 * qsadmpg: the MPEG audio Layer II decoder (decoder front over libmpg123).
 * Call the entries as qsadmpg::NAME; the unqualified C names are shared with
 * the other decoder library. The entries are declared, and documented, in decoder_front.h. */
#pragma once

/** The namespace decoder_front.h declares this library's entries in while it is read. */
#define HL_DECODER_NAMESPACE qsadmpg
#include "decoder/decoder_front.h"
#undef HL_DECODER_NAMESPACE
