// Waiting on a recorder that runs in another process by what it has written, not by the
// clock: a loaded machine can start it seconds late.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>

namespace hl::testing {

// The number of files in `dir` and the size of the one written last.
struct FolderState {
    size_t files = 0;
    std::uintmax_t newest_size = 0;
};

inline FolderState folder_state(const std::filesystem::path &dir) {
    FolderState state;
    std::filesystem::file_time_type newest{};
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        ++state.files;
        std::error_code ignored;
        const auto written = it->last_write_time(ignored);
        if (state.files == 1 || written >= newest) {
            newest = written;
            state.newest_size = it->file_size(ignored);
        }
    }
    return state;
}

// True once `dir` holds `files` files and the one written last holds more than its header of
// `header_bytes`, so that its recorder has begun to write sound; false after a minute.
inline bool wait_until_recording(const std::filesystem::path &dir, size_t files, std::uintmax_t header_bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (FolderState state = folder_state(dir); state.files != files || state.newest_size <= header_bytes;
         state = folder_state(dir)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace hl::testing
