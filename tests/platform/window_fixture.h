// A test window class whose procedure records what it receives, on a manual
// clock; every window is destroyed and the clock restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/messages.h"

struct received {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    DWORD time;
    bool operator==(const received &) const = default;
};

inline std::vector<received> &log_of_messages() {
    static std::vector<received> log;
    return log;
}

// Messages the tests look at; the rest go to default processing unrecorded.
inline bool recorded(UINT message) {
    return message == WM_CREATE || message == WM_DESTROY || message == WM_TIMER || message == WM_SHOWWINDOW ||
           message == WM_QUERYOPEN || message == WM_INITMENUPOPUP || message >= WM_USER;
}

inline LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (recorded(message)) log_of_messages().push_back({window, message, wparam, lparam, timeGetTime()});
    if (message == WM_QUERYOPEN) return GetWindowLong(window, 0);  // slot 0 says whether to open
    return DefWindowProc(window, message, wparam, lparam);
}

class window_test : public testing::Test {
protected:
    static constexpr const char *class_name = "HlTestWindow";

    void SetUp() override {
        hl::platform::use_manual_clock(1000);
        WNDCLASS info{};
        info.lpfnWndProc = recording_proc;
        info.cbWndExtra = 8;
        info.lpszClassName = class_name;
        RegisterClass(&info);
        log_of_messages().clear();
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {}
    }

    void TearDown() override {
        // The hooks first: they may point into the finished test's locals.
        hl::platform::set_wake_callback(nullptr);
        hl::platform::set_window_observer(nullptr);
        for (HWND w : hl::platform::top_level_windows()) DestroyWindow(w);
        UnregisterClass(class_name, 0);
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {}
        hl::platform::use_system_clock();
    }

    HWND make_window(DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = 0, void *param = nullptr) {
        return CreateWindow(class_name, "test", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            owner, 0, 0, param);
    }

    static std::vector<received> messages(UINT message) {
        std::vector<received> out;
        for (const auto &r : log_of_messages())
            if (r.message == message) out.push_back(r);
        return out;
    }
};
