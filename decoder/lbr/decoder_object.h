// The state of one LBR decoding stream. The decoder objects of lbr_decoder.h are this, and so
// is the one the library's exports drive.
#pragma once

#include "decoder/lbr/lbr_core.h"

struct LbrDecoder {
    hl::lbr::LbrCore core;
};
