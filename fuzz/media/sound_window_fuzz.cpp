// Arbitrary bytes as a memory image loaded into the sound window, then played
// for a few seconds on the virtual device and unloaded.
#include <cstddef>
#include <cstdint>

#include "fuzz/common/player_session.h"
#include "media/hlmedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = hl::fuzz::start_virtual_session();
    (void)ready;
    SoundInfo *info = HLSOUNDCREATEPDB(0);
    if (info == nullptr) return 0;
    if (HLSOUNDLOAD(info, data, static_cast<uint32_t>(size), HLSOUND_MEMORY_IMAGE) == 0 && HLSOUNDRENDER(info) == 0)
        hl::fuzz::run_for(3000);
    HLSOUNDDESTROYPDB(info);
    hl::fuzz::end_input();
    return 0;
}
