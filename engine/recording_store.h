// Where a recording in progress lives, so that a crash, a kill or a power cut loses at most its
// last second: one file per recording in $XDG_STATE_HOME/harborlark/recordings/ (mode 0700),
// locked by the program that owns it for as long as it owns it. A file nobody holds a lock on
// was left by a program that is no longer running, and can be recovered.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace hl::engine {

// $XDG_STATE_HOME/harborlark/recordings, else ~/.local/state/harborlark/recordings; without
// either, harborlark-<uid>/recordings in the temporary folder.
std::filesystem::path recordings_directory();

// An exclusive lock on one recording file, held until destruction; it also flushes the file.
class RecordingLock {
public:
    // A new, empty file of the recordings folder (made 0700 when missing), created exclusively
    // with mode 0600, named "HBL" + random hex + extension (".wav" or ".lbr"), and locked.
    static std::optional<RecordingLock> create(const char *extension);
    // The lock of an existing file; nullopt when a running program holds it, it cannot be
    // opened, or it or its folder fails the checks of left_recordings().
    static std::optional<RecordingLock> take(const std::filesystem::path &file);

    RecordingLock(RecordingLock &&other) noexcept;
    RecordingLock &operator=(RecordingLock &&other) noexcept;
    RecordingLock(const RecordingLock &) = delete;
    RecordingLock &operator=(const RecordingLock &) = delete;
    ~RecordingLock();

    const std::string &name() const { return name_; }
    // Puts what was written on the disk when the last flush is `interval_ms` or more ago.
    void flush_if_due(uint32_t now_ms, uint32_t interval_ms = 1000);
    bool flush();
    // Cuts the file to `size` bytes; an ending that shrinks the file works on a full disk too.
    bool truncate(uint64_t size);

private:
    friend Status repair_left_recording(const RecordingLock &lock);
    RecordingLock(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    int fd_ = -1;
    std::string name_;
    std::optional<uint32_t> last_flush_;
};

// A recording left by a program that is no longer running.
struct LeftRecording {
    std::filesystem::path path;
    uint16_t file_type = 0;   // FILE_WAV or FILE_LBR
    uint16_t kbps = 0;        // LBR only
    uint32_t play_ms = 0;     // of what can be played
    std::time_t written = 0;  // last write
};

// Every recording of the folder whose owner is gone, newest first. Files that are neither a
// recorder's WAV nor its LBR file are left out; those that hold no sound are removed. Only a
// folder of ours that is not a link and is closed to others (0700) is read, and in it only
// regular files of ours, opened relative to it without following links; a folder refused is
// named, with why, in *refusal. Everything that reads the folder comes through here or take().
std::vector<LeftRecording> left_recordings(std::string *refusal = nullptr);

// Under its lock, makes a left recording a normal file: a WAV's sizes cover the whole samples
// it holds, an LBR file ends after its last whole frame. 0, STATUS_INVALID_HEADER or
// STATUS_WRITE_FAILED.
Status repair_left_recording(const RecordingLock &lock);

// "WAV" or "LBR 8 kbit/s".
std::string describe_format(const LeftRecording &recording);

}  // namespace hl::engine
