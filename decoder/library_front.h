// The one front of the library this file is linked into; each decoder
// library defines it over its own codec and starts it up on first use.
#pragma once

#include "decoder/front.h"

namespace hl::decoder {

DecoderFront &library_front();

}  // namespace hl::decoder
