// What plays apart from the slot table: the one-note preview and the panic.
#include "common/guard.h"
#include "midi/playback.h"
#include "midi/song.h"
#include "platform/clock.h"
#include "platform/devices/midi_out.h"
#include "platform/messages.h"

namespace {

// Dispatches the caller's messages until `duration_ms` have passed, without
// spinning: a loop timer wakes the wait at the end.
void wait_dispatching(uint16_t duration_ms) {
    const DWORD start = GetTickCount();
    const UINT timer = SetTimer(0, 0, duration_ms ? duration_ms : 1, nullptr);
    MSG msg;
    while (GetTickCount() - start < duration_ms) {
        if (!GetMessage(&msg, 0, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the caller's loop still ends
            break;
        }
        if (msg.message == WM_TIMER && msg.hwnd == 0 && msg.wParam == timer) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (timer) KillTimer(0, timer);
}

}  // namespace

int16_t CMIDIFILE::PLAYONENOTE(int16_t device, uint16_t channel, uint16_t program, uint16_t note, uint16_t velocity,
                               uint16_t duration_ms) {
    HMIDIOUT output = 0;
    if (midiOutOpen(&output, static_cast<uint16_t>(device), nullptr, 0, 0) != MMSYSERR_NOERROR) return 0;
    const uint32_t ch = channel & 0x0F;
    if (program != 0xFFFF) midiOutShortMsg(output, (0xC0 | ch) | ((program & 0x7Fu) << 8));
    const uint32_t note_on = (0x90 | ch) | ((note & 0x7Fu) << 8);
    midiOutShortMsg(output, note_on | ((velocity & 0x7Fu) << 16));
    wait_dispatching(duration_ms);
    midiOutShortMsg(output, note_on);
    midiOutClose(output);
    return 1;
}

extern "C" void MIDIPANIC(void) {
    hl::guarded([&] {
        const uint16_t devices = midiOutGetNumDevs();
        for (uint16_t device = 0; device < devices; ++device) {
            HMIDIOUT output = 0;
            if (midiOutOpen(&output, device, nullptr, 0, 0) != MMSYSERR_NOERROR) continue;
            for (uint32_t note = 0; note < 128; ++note)
                for (uint32_t channel = 0; channel < 16; ++channel)
                    midiOutShortMsg(output, (0x80 | channel) | (note << 8));
            midiOutClose(output);
        }
    });
}
