// Songs for the playback tests, written as Standard MIDI Files at one tick per
// millisecond, the capture devices on the manual clock, and a notify window
// that keeps the notifications it gets.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "midi/c_interface.h"
#include "platform/clock.h"
#include "platform/devices/midi_capture.h"
#include "platform/messages.h"
#include "tests/midi/fixtures.h"

namespace hl::midi::test {

namespace capture = hl::devices::midi_capture;

struct TimedEvent {
    uint32_t ticks;
    Bytes bytes;  // a channel message, or FF type length data
};

inline Bytes vlq(uint32_t value) {
    Bytes out{static_cast<uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

// Division 96 and 96000 us per quarter note: a tick is a millisecond.
inline Bytes song_file(const std::vector<std::vector<TimedEvent>> &tracks, Bytes time_signature = {4, 2, 24, 8}) {
    Bytes out = header(1, static_cast<uint16_t>(tracks.size()), 96);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        Bytes body;
        if (t == 0) body = join({{0x00, 0xFF, 0x51, 0x03, 0x01, 0x77, 0x00, 0x00, 0xFF, 0x58, 0x04}, time_signature});
        uint32_t at = 0;
        for (const TimedEvent &event : tracks[t]) {
            body = join({body, vlq(event.ticks - at), event.bytes});
            at = event.ticks;
        }
        out = join({out, track(join({body, END_OF_TRACK}))});
    }
    return out;
}

struct Sent {
    uint32_t time;
    uint32_t message;
    bool operator==(const Sent &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Sent &sent) {
    return out << "{" << sent.time << ", 0x" << std::hex << sent.message << std::dec << "}";
}

// The short messages that reached the devices, without the controller resets
// (121, 91) and All Notes Off (123) that frame every start.
inline std::vector<Sent> played() {
    std::vector<Sent> out;
    for (const capture::Event &event : capture::events()) {
        if (event.kind != capture::Event::Kind::short_message) continue;
        const uint8_t status = event.message & 0xFF, data1 = (event.message >> 8) & 0xFF;
        if ((status & 0xF0) == 0xB0 && (data1 == 121 || data1 == 91 || data1 == 123)) continue;
        out.push_back({event.time_ms, event.message});
    }
    return out;
}

inline int count(capture::Event::Kind kind) {
    int n = 0;
    for (const capture::Event &event : capture::events()) n += event.kind == kind;
    return n;
}

// All Notes Off messages that reached the devices.
inline int notes_off_messages() {
    int n = 0;
    for (const capture::Event &event : capture::events())
        n += event.kind == capture::Event::Kind::short_message && (event.message & 0xFFF0) == 0x7BB0;
    return n;
}

// A window that keeps the wParam of every WM_TIMER it receives, with the time.
class NotifyWindow {
public:
    NotifyWindow() {
        WNDCLASS window_class{};
        window_class.lpfnWndProc = procedure;
        window_class.lpszClassName = "PlaybackTestNotify";
        RegisterClass(&window_class);
        window = CreateWindow("PlaybackTestNotify", "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
        received().clear();
    }
    ~NotifyWindow() { DestroyWindow(window); }
    static std::vector<Sent> &received() {
        static std::vector<Sent> list;
        return list;
    }
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> out;
        for (const Sent &s : received()) out.push_back(s.message);
        return out;
    }
    HWND window = 0;

private:
    static LRESULT procedure(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_TIMER) received().push_back({timeGetTime(), wparam});
        return DefWindowProc(w, message, wparam, lparam);
    }
};

// Capture devices on the manual clock, standing at 1000 ms.
class PlaybackTest : public ::testing::Test {
protected:
    static constexpr uint32_t START = 1000;
    static constexpr uint32_t NO_MARK = 0xFFFFFFFF;

    void SetUp() override { configure({}); }
    void TearDown() override {
        hl::midi::end_play_now();
        SETAUTOREPEAT(0);
        capture::release();
        hl::platform::use_system_clock();
    }
    void configure(const capture::Config &config) {
        hl::platform::use_manual_clock(START);
        capture::configure(config);
    }
    void advance(uint32_t ms) { hl::platform::advance_clock(ms); }
};

}  // namespace hl::midi::test
