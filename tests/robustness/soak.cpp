// Records and plays back in a loop on the real clock, through whatever wave
// backend HARBORLARK_AUDIO names, and checks that memory, descriptors and the
// platform's handles stay flat. Usage: hl_soak SECONDS
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/hlsound.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/fault_injection.h"
#include "platform/memory.h"
#include "platform/messages.h"

namespace {

constexpr UINT kNotify = 1026;
constexpr int32_t kRecordingMs = 2000;
// Growth of the resident set that a steady loop must stay under, after warm-up.
constexpr long kAllowedGrowthKiB = 4096;

struct Sample {
    long resident_kib;
    int descriptors;
    hl::platform::faults::resource_counts platform;
};

Sample sample() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    int descriptors = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++descriptors;
        closedir(dir);
    }
    return {resident * (sysconf(_SC_PAGESIZE) / 1024), descriptors, hl::platform::faults::count_resources()};
}

// Runs the loop until the stop notification with `word` arrives, or the time is up.
bool wait_for(WPARAM word, uint32_t limit_ms) {
    const uint32_t deadline = timeGetTime() + limit_ms;
    MSG msg;
    while (static_cast<int32_t>(deadline - timeGetTime()) > 0) {
        if (!GetMessage(&msg, 0, 0, 0)) return false;
        if (msg.message == kNotify && msg.wParam == word) return true;
        DispatchMessage(&msg);
    }
    return false;
}

bool set(uint16_t handle, uint16_t type, int32_t value) {
    RecorderParameter parameter{};
    parameter.type = type;
    parameter.value = value;
    return VIRT_REC_SET_PARAM(handle, &parameter) == STATUS_OK;
}

// One recording, played back and saved to memory, by a recorder of `kind`.
bool cycle(uint16_t kind) {
    const uint16_t recorder = VIRT_WAV_REC_NEW(0, 1, kind);
    bool ok = recorder != 0 && set(recorder, PARAM_TIME_LIMIT, kRecordingMs) &&
              set(recorder, PARAM_NOTIFY_MESSAGE, kNotify) && VIRT_REC_RECORD(recorder, 1) == STATUS_OK &&
              wait_for(NOTIFY_RECORDING_ENDED, kRecordingMs + 5000) && VIRT_REC_PLAY(recorder, 1) == STATUS_OK &&
              wait_for(NOTIFY_PLAYBACK_ENDED, kRecordingMs + 5000);
    MediaLocator saved{SAVE_MEMORY, 0, nullptr, 0};
    ok = ok && VIRT_REC_SAVE_AS(recorder, &saved) == STATUS_OK && saved.size > 0;
    if (saved.data != nullptr) GlobalFree(GlobalHandle(saved.data));
    VIRT_WAV_REC_DELETE(recorder);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    const long seconds = argc > 1 ? std::atol(argv[1]) : 600;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    const char *backend = std::getenv("HARBORLARK_AUDIO");
    const bool virtual_devices = backend != nullptr && std::strcmp(backend, "virtual") == 0;
    std::printf("soak: %ld s of recording and playback through %s\n", seconds, backend ? backend : "portaudio");
    const uint32_t end = timeGetTime() + static_cast<uint32_t>(seconds * 1000);
    Sample settled{};
    for (int n = 0; static_cast<int32_t>(end - timeGetTime()) > 0; ++n) {
        if (!cycle(n % 2 == 0 ? RECORDER_LBR : RECORDER_WAV)) {
            std::fprintf(stderr, "soak: cycle %d failed\n", n);
            return 1;
        }
        // The virtual outputs keep everything played, which is not the system's memory.
        if (virtual_devices) hl::devices::virtual_wave::configure(hl::devices::virtual_wave::Config{});
        const Sample now = sample();
        if (n == 3) settled = now;  // allocators and the devices have warmed up
        if (n % 20 == 0)
            std::printf("cycle %d: %ld KiB resident, %d descriptors, %zu files, %zu multimedia files, %zu blocks\n", n,
                        now.resident_kib, now.descriptors, now.platform.files, now.platform.mmio_files,
                        now.platform.global_blocks);
        if (n > 3 && (now.descriptors != settled.descriptors || !(now.platform == settled.platform) ||
                      now.resident_kib - settled.resident_kib > kAllowedGrowthKiB)) {
            std::fprintf(stderr, "soak: not flat at cycle %d (settled at %ld KiB, %d descriptors)\n", n,
                         settled.resident_kib, settled.descriptors);
            return 1;
        }
        std::fflush(stdout);
    }
    std::printf("soak: flat\n");
    return 0;
}
