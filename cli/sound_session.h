// The message loop of a recording or playback on the terminal: timers are dispatched, a
// read-out is redrawn every quarter second, Ctrl+C becomes a stop request, and the loop ends
// with the engine's stop notification.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "cli/messages.h"
#include "common/status_text.h"
#include "engine/hlsound.h"
#include "platform/messages.h"

namespace hl::cli {

inline constexpr UINT kSoundStopped = 1026;  // the engine's stop notification
inline constexpr UINT kInterrupted = WM_USER + 1;

// The status's text, or its number for the codes without one.
inline std::string describe_status(uint16_t status) {
    const char *text = hl::status_text(status);
    if (text != nullptr && *text != '\0') return text;
    return "failed (status " + std::to_string(status) + ")";
}

// Why the engine's recorder or player stopped; all zero when it cannot say.
inline RecorderStopReason engine_stop_reason(uint16_t handle) {
    RecorderStopReason reason{};
    RecorderParameter asked{};
    asked.type = PARAM_STOP_REASON;
    asked.pointer = &reason;
    if (VIRT_REC_GET_PARAM(handle, &asked) != STATUS_OK) reason = RecorderStopReason{};
    return reason;
}

// Ctrl+C is taken by a thread of its own, which posts kInterrupted: a signal handler may not
// touch the message queue.
class InterruptToMessage {
public:
    InterruptToMessage() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        waiter_ = std::thread([this] {
            int signal = 0;
            while (sigwait(&set_, &signal) == 0 && !done_) {
                taken_ = signal;
                PostMessage(0, kInterrupted, 0, 0);
            }
        });
    }
    ~InterruptToMessage() {
        done_ = true;
        pthread_kill(waiter_.native_handle(), SIGINT);
        waiter_.join();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    InterruptToMessage(const InterruptToMessage &) = delete;
    InterruptToMessage &operator=(const InterruptToMessage &) = delete;
    // The last signal taken, 0 when none.
    int taken() const { return taken_; }

private:
    sigset_t set_{}, old_{};
    std::atomic<bool> done_{false};
    std::atomic<int> taken_{0};
    std::thread waiter_;
};

// Runs until the stop notification; `on_interrupt` asks the engine to stop, `show` redraws,
// `on_other` may take a message the loop does not know (true when it did), before it is dispatched.
inline void run_until_stopped(const std::function<void()> &on_interrupt, const std::function<void()> &show,
                              const std::function<bool(const MSG &)> &on_other = {}) {
    UINT readout = SetTimer(0, 0, 250, nullptr);
    show();
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        if (msg.message == kSoundStopped) break;
        if (msg.message == kInterrupted)
            on_interrupt();
        else if (msg.message == WM_TIMER && msg.hwnd == 0 && static_cast<UINT>(msg.wParam) == readout)
            show();
        else if (!on_other || !on_other(msg))
            DispatchMessage(&msg);
    }
    KillTimer(0, readout);
    show();
    if (progress_shown()) std::fputc('\n', stderr);
}

}  // namespace hl::cli
