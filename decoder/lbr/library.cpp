// The one front and player scan of qsadlbr, started up on first use.
#include "decoder/front/library_front.h"
#include "decoder/lbr/lbr_player_scan.h"
#include "decoder/lbr/lbr_codec.h"

namespace hl::decoder {

std::unique_ptr<Codec> make_codec() { return std::make_unique<lbr::LbrCodec>(); }

DecoderFront &library_front() {
    static const std::unique_ptr<Codec> codec = make_codec();
    static DecoderFront front(*codec, probe_output_devices);
    return front;
}

const PlayerScan &library_scan() {
    static const lbr::LbrPlayerScan scan;
    return scan;
}

}  // namespace hl::decoder
