// The one front and player scan of qsadlbr, started up on first use.
#include "decoder/front/library_front.h"
#include "decoder/lbr/lbr_player_scan.h"
#include "decoder/lbr/lbr_codec.h"

namespace hl::decoder {

DecoderFront &library_front() {
    static lbr::LbrCodec codec;
    static DecoderFront front(codec, probe_output_devices());
    return front;
}

const PlayerScan &library_scan() {
    static const lbr::LbrPlayerScan scan;
    return scan;
}

}  // namespace hl::decoder
