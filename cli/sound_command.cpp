// harborlark sound FILE: plays a WAV or LBR file in the sound window, with the window's
// system menu on keys: s start/stop, m mute, q close.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "media/hlmedia.h"
#include "platform/clock.h"
#include "platform/messages.h"

namespace hl::cli {
namespace {

constexpr UINT START_PLAYING = 2, STOP_PLAYING = 3, MUTE = 4;
constexpr int MAX_WAIT_MS = 250;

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
        while (fds_[0] >= 0 && read(fds_[0], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
        }
    }

private:
    std::array<int, 2> fds_{-1, -1};
};

struct MenuState {
    bool playing = false;
    bool muted = false;
    bool operator==(const MenuState &) const = default;
};

MenuState read_menu(HWND window) {
    const HMENU menu = hl::platform::prepare_system_menu(window);
    return {GetMenuState(menu, STOP_PLAYING, MF_BYCOMMAND) != 0xFFFF,
            (GetMenuState(menu, MUTE, MF_BYCOMMAND) & MF_CHECKED) != 0};
}

void show(const MenuState &state) {
    std::printf("\r[%s%s]  s: %s  m: %s  q: Close   ", state.playing ? "Playing" : "Stopped",
                state.muted ? ", muted" : "", state.playing ? "Stop Playing" : "Start Playing",
                state.muted ? "Unmute" : "Mute");
    std::fflush(stdout);
}

int wait_ms() {
    const auto deadline = hl::platform::next_timer_deadline();
    if (!deadline) return MAX_WAIT_MS;
    const int64_t due = static_cast<int64_t>(*deadline) - static_cast<int64_t>(timeGetTime());
    return static_cast<int>(std::clamp<int64_t>(due, 0, MAX_WAIT_MS));
}

int play(const std::string &path) {
    SoundInfo *info = HLSOUNDCREATEPDB(0);
    if (!info) {
        std::fprintf(stderr, "harborlark: out of memory\n");
        return EXIT_FAILURE_RESULT;
    }
    if (HLSOUNDLOAD(info, path.c_str(), static_cast<uint32_t>(path.size() + 1), HLSOUND_FILE_NAME) != 0) {
        std::fprintf(stderr, "harborlark: %s is no PCM WAV or LBR sound that can be opened\n", path.c_str());
        HLSOUNDDESTROYPDB(info);
        return EXIT_FAILURE_RESULT;
    }
    if (HLSOUNDRENDER(info) != 0) {
        std::fprintf(stderr, "harborlark: %s cannot be played on the sound card\n", path.c_str());
        HLSOUNDDESTROYPDB(info);
        return EXIT_FAILURE_RESULT;
    }
    HLSOUNDSHOWWINDOW(info, 1);
    const HWND window = FindWindow("HlSoundDLL", "Harborlark Sound");

    RawTerminal terminal;
    WakePipe wake;
    bool input_open = true;
    MenuState shown = read_menu(window);
    show(shown);
    while (IsWindow(window)) {
        std::array<pollfd, 2> fds{{{input_open ? STDIN_FILENO : -1, POLLIN, 0}, {wake.read_end(), POLLIN, 0}}};
        poll(fds.data(), fds.size(), wait_ms());
        if (fds[1].revents & POLLIN) wake.drain();
        char key = 0;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            if (read(STDIN_FILENO, &key, 1) != 1) input_open = false;
        }
        if (key == 's') {
            SendMessage(window, WM_SYSCOMMAND, read_menu(window).playing ? STOP_PLAYING : START_PLAYING, 0);
        } else if (key == 'm') {
            SendMessage(window, WM_SYSCOMMAND, MUTE, 0);
        } else if (key == 'q') {
            SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        hl::platform::pump_pending();
        if (!IsWindow(window)) break;
        const MenuState state = read_menu(window);
        if (!(state == shown)) show(shown = state);
        // Without a terminal to listen to, the sound ends the run.
        if (!input_open && !state.playing) break;
    }
    std::printf("\n");
    HLSOUNDDESTROYPDB(info);
    return EXIT_OK;
}

}  // namespace

void add_sound_command(CLI::App &app, int &status) {
    auto *command = app.add_subcommand("sound", "Play a WAV or LBR file in the sound window (keys: s start/stop, m mute, q close)");
    auto path = std::make_shared<std::string>();
    command->add_option("FILE", *path, "PCM WAV or LBR file")->required()->check(CLI::ExistingFile);
    command->callback([path, &status] { status = play(*path); });
}

}  // namespace hl::cli
