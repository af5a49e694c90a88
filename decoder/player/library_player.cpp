#include "decoder/player/library_player.h"

#include "decoder/front/library_front.h"

namespace hl::decoder {

PlayerServices::PlayerServices() : player(library_front(), library_scan(), bitstream), volume(library_front()) {}

PlayerServices &library_services() {
    static PlayerServices services;
    return services;
}

}  // namespace hl::decoder
