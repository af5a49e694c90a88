/*
 * Runs playback on virtual devices under a hand-driven clock: one setup, then per input some
 * simulated time and a clean-up.
 */
#include "fuzz/common/player_session.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/messages.h"

namespace hl::fuzz {

namespace vw = hl::devices::virtual_wave;

bool start_virtual_session() {
    setenv("HARBORLARK_AUDIO", "virtual", 1);
    vw::configure(vw::Config{});
    vw::set_input_source(vw::silence());
    hl::platform::use_manual_clock(0);
    return true;
}

void run_for(uint32_t ms) {
    // Steps are whole, so the time rounds up: 3000 ms takes 55 steps, 3025 ms.
    for (uint32_t done = 0; done < ms; done += 55) hl::platform::advance_clock(55);
}

void end_input() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {}
    vw::configure(vw::Config{});
}

}  // namespace hl::fuzz
