// The one front of the library this file is linked into, and its half of the
// player (library_scan, player_scan.h); each decoder library defines them over
// its own codec and starts them up on first use.
#pragma once

#include "decoder/front/front.h"
#include "decoder/player/player_scan.h"

#include <memory>

namespace hl::decoder {

DecoderFront &library_front();

// A codec of the library's own kind, for a decoder of its own.
std::unique_ptr<Codec> make_codec();

}  // namespace hl::decoder
