// The self-contained player's state of the library this file is linked into:
// one player, one memory block, one volume and the host's hooks, for the
// whole process.
#pragma once

#include "decoder/player/bitstream_buffer.h"
#include "decoder/host_hooks.h"
#include "decoder/player/sync_player.h"
#include "decoder/player/volume.h"

namespace hl::decoder {

struct PlayerServices {
    PlayerServices();

    BitstreamBuffer bitstream;
    SyncPlayer player;
    VolumeControl volume;
    SettingsDialogHost dialog_host;
    DecodeProgress progress;
};

// Started on first use, after the library's front.
PlayerServices &library_services();

}  // namespace hl::decoder
