// A library window presented on the terminal: its system menu's commands on
// keys, its state redrawn as it changes, the message loop pumped meanwhile.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>

#include "platform/clock.h"
#include "platform/messages.h"

namespace hl::cli {

// Keys arrive one at a time, unechoed, while the terminal is ours.
class RawTerminal {
public:
    RawTerminal() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal &) = delete;
    RawTerminal &operator=(const RawTerminal &) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// Ctrl+C (and SIGTERM) arrive as input to the loop below instead of ending the process, so
// the terminal is given back as it was. Made before the libraries start their threads, which
// inherit the blocked mask.
class InterruptsAsInput {
public:
    InterruptsAsInput() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~InterruptsAsInput() {
        if (fd_ >= 0) close(fd_);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    InterruptsAsInput(const InterruptsAsInput &) = delete;
    InterruptsAsInput &operator=(const InterruptsAsInput &) = delete;
    int fd() const { return fd_; }
    // True when a signal was waiting (it is taken).
    bool take() {
        signalfd_siginfo info{};
        if (fd_ < 0 || read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
        taken_ = static_cast<int>(info.ssi_signo);
        return true;
    }
    // The last signal taken, 0 when none.
    int taken() const { return taken_; }

private:
    sigset_t set_{}, old_{};
    int fd_ = -1;
    int taken_ = 0;
};

// Wakes the poll below when a message is posted from another thread.
class WakePipe {
public:
    WakePipe() {
        if (pipe2(fds_.data(), O_NONBLOCK | O_CLOEXEC) != 0) fds_ = {-1, -1};
        hl::platform::set_wake_callback([fd = fds_[1]] {
            const char byte = 1;
            if (fd >= 0) (void)!write(fd, &byte, 1);
        });
    }
    ~WakePipe() {
        // Returns once a wake running on another thread is done with the pipe.
        hl::platform::set_wake_callback(nullptr);
        for (int fd : fds_) {
            if (fd >= 0) close(fd);
        }
    }
    WakePipe(const WakePipe &) = delete;
    WakePipe &operator=(const WakePipe &) = delete;
    int read_end() const { return fds_[0]; }
    void drain() const {
        char bytes[64];
        while (fds_[0] >= 0 && read(fds_[0], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {}
    }

private:
    std::array<int, 2> fds_{-1, -1};
};

inline constexpr int MAX_WAIT_MS = 250;

inline int wait_ms() {
    const auto deadline = hl::platform::next_timer_deadline();
    if (!deadline) return MAX_WAIT_MS;
    const int64_t due = static_cast<int64_t>(*deadline) - static_cast<int64_t>(timeGetTime());
    return static_cast<int>(std::clamp<int64_t>(due, 0, MAX_WAIT_MS));
}

// Runs until the window is gone or `finished` answers true; a key read goes to
// `on_key` and `update` runs after every round; Ctrl+C is the key 'q'. `finished`
// gets whether the terminal's input has ended.
inline void drive_window(HWND window, InterruptsAsInput &interrupts, const std::function<void(char)> &on_key,
                         const std::function<bool(bool input_ended)> &finished, const std::function<void()> &update) {
    RawTerminal terminal;
    WakePipe wake;
    bool input_open = true;
    update();
    while (IsWindow(window)) {
        std::array<pollfd, 3> fds{
            {{input_open ? STDIN_FILENO : -1, POLLIN, 0}, {wake.read_end(), POLLIN, 0}, {interrupts.fd(), POLLIN, 0}}};
        poll(fds.data(), fds.size(), wait_ms());
        if (fds[1].revents & POLLIN) wake.drain();
        char key = 0;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            if (read(STDIN_FILENO, &key, 1) != 1) input_open = false;
        }
        if ((fds[2].revents & POLLIN) && interrupts.take()) key = 'q';
        if (key) on_key(key);
        hl::platform::pump_pending();
        if (!IsWindow(window)) break;
        update();
        if (finished(!input_open)) break;
    }
}

}  // namespace hl::cli
