#include "engine/recording_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "common/byte_order.h"
#include "common/records.h"
#include "engine/recording_files.h"

namespace hl::engine {

namespace {

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Unset, empty and relative values all give an empty path, so the folder never depends on the
// working directory.
std::filesystem::path absolute_env(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

// The folder, made private to the user. An existing folder must be a real directory of ours.
bool make_private_directory(const std::filesystem::path &dir) {
    // Errors here are left to mkdir, which fails in turn when the parent is missing.
    std::error_code error;
    std::filesystem::create_directories(dir.parent_path(), error);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a symlink, so a link in the folder's place is refused even if it leads
    // to a directory of ours.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700 or chmod sets
    // it.
    return (st.st_mode & 07777) == 0700 || ::chmod(dir.c_str(), 0700) == 0;
}

// The folder opened for reading what it holds, when it is a real folder of ours that no one else
// can enter; else -1, and why in *refusal when it exists.
int open_checked_directory(const std::filesystem::path &dir, std::string *refusal) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    std::string why;
    if (fd < 0) {
        struct stat link {};
        if (errno != ENOENT && ::lstat(dir.c_str(), &link) == 0)
            why = S_ISLNK(link.st_mode) ? "is a symbolic link" : "is not a folder";
    } else if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = "is not a folder";
    } else if (st.st_uid != ::geteuid()) {
        why = "belongs to another user";
    } else if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = std::string("is open to other users (mode ") + mode + ", not 0700)";
    } else {
        return fd;
    }
    if (fd >= 0) ::close(fd);
    if (refusal != nullptr && !why.empty()) *refusal = dir.string() + " " + why + "; nothing in it is read";
    return -1;
}

// A file of the checked folder opened by name relative to it: a regular file of ours, never
// through a link. -1 otherwise.
int open_checked_file(int directory, const std::string &name, int flags) {
    const int fd = ::openat(directory, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads by offset and leaves the descriptor's position alone. The size is taken once: a file that
// shrinks meanwhile gives the bytes read so far.
bool read_all(int fd, std::vector<uint8_t> *bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = ::pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bytes->resize(done);
    return true;
}

// What a recorder's file holds up to its last whole sample or frame.
struct Playable {
    uint16_t file_type = 0;
    uint16_t kbps = 0;
    uint32_t play_ms = 0;
    uint64_t end = 0;        // bytes worth keeping
    uint32_t data_size = 0;  // WAV only
};

std::optional<Playable> examine(const std::vector<uint8_t> &b) {
    Playable p;
    if (b.size() >= kWavHeaderSize && std::memcmp(&b[0], "RIFF", 4) == 0 && std::memcmp(&b[8], "WAVEfmt ", 8) == 0 &&
        std::memcmp(&b[36], "data", 4) == 0) {
        const uint32_t avg_bytes = hl_read_le32(&b[28]);
        const uint32_t align = hl_read_le16(&b[32]);
        if (avg_bytes == 0 || align == 0) return std::nullopt;
        const uint64_t data = std::min<uint64_t>((b.size() - kWavHeaderSize) / align * align, 0xFFFFFFFFull - 36);
        p.file_type = FILE_WAV;
        p.data_size = static_cast<uint32_t>(data);
        p.end = kWavHeaderSize + data;
        p.play_ms = static_cast<uint32_t>(data * 1000 / avg_bytes);
        return p;
    }
    if (b.size() >= kLbrHeaderSize && b[0] == kLbrHeaderSize && std::memcmp(&b[16], "QUOR", 4) == 0) {
        uint64_t at = kLbrHeaderSize;
        uint32_t frames = 0;
        // A frame's first byte counts the whole frame; a frame cut short by the crash is dropped.
        while (at < b.size() && b[at] != 0 && at + b[at] <= b.size()) {
            at += b[at];
            ++frames;
        }
        p.file_type = FILE_LBR;
        p.kbps = static_cast<uint16_t>(hl_read_le16(&b[28]) / 6);
        p.end = at;
        p.play_ms = frames * kLbrFrameMs;
        return p;
    }
    return std::nullopt;
}

// pwrite may take fewer bytes than asked, so the rest is written from where it stopped.
bool write_at(int fd, const uint8_t *data, size_t size, off_t at) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

}  // namespace

std::filesystem::path recordings_directory() {
    std::filesystem::path state = absolute_env("XDG_STATE_HOME");
    if (state.empty()) {
        const std::filesystem::path home = absolute_env("HOME");
        if (!home.empty()) {
            state = home / ".local" / "state";
        } else {
            // No home (a service, say): recordings still work, in a private folder that may not
            // outlive a reboot.
            std::error_code error;
            const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
            if (error) return {};
            // The user id keeps the folders of different users apart in a shared temporary folder.
            return temp / ("harborlark-" + std::to_string(::geteuid())) / "recordings";
        }
    }
    return state / "harborlark" / "recordings";
}

std::optional<RecordingLock> RecordingLock::create(const char *extension) {
    const std::filesystem::path dir = recordings_directory();
    if (dir.empty() || !make_private_directory(dir)) return std::nullopt;
    const int directory = open_checked_directory(dir, nullptr);
    if (directory < 0) return std::nullopt;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char base[32];
        std::snprintf(base, sizeof base, "HBL%08X%s", static_cast<unsigned>(random()), extension);
        const int fd = ::openat(directory, base, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::close(directory);
            return RecordingLock(fd, (dir / base).string());
        }
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(directory, base, 0);
        }
        break;
    }
    ::close(directory);
    return std::nullopt;
}

std::optional<RecordingLock> RecordingLock::take(const std::filesystem::path &file) {
    const int directory = open_checked_directory(file.parent_path(), nullptr);
    if (directory < 0) return std::nullopt;
    const int fd = open_checked_file(directory, file.filename().string(), O_RDWR);
    ::close(directory);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return RecordingLock(fd, file.string());
}

// The source is left with -1, or its destructor would close the shared descriptor and release the
// lock.
RecordingLock::RecordingLock(RecordingLock &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)), last_flush_(other.last_flush_) {}

RecordingLock &RecordingLock::operator=(RecordingLock &&other) noexcept {
    if (this != &other) {
        // Closing the old descriptor releases the lock on the file held until now.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        last_flush_ = other.last_flush_;
    }
    return *this;
}

RecordingLock::~RecordingLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

// Covers data written to the file through other descriptors as well, but not what a writer still
// holds in its own buffer.
bool RecordingLock::flush() { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

bool RecordingLock::truncate(uint64_t size) { return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

void RecordingLock::flush_if_due(uint32_t now_ms, uint32_t interval_ms) {
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x100 is 512 ms, so nothing is flushed yet. The first call has no earlier time and flushes
    // at once.
    if (last_flush_ && now_ms - *last_flush_ < interval_ms) return;
    flush();
    // Set even when the flush failed, so the next try also waits for the interval.
    last_flush_ = now_ms;
}

std::vector<LeftRecording> left_recordings(std::string *refusal) {
    std::vector<LeftRecording> found;
    const std::filesystem::path dir = recordings_directory();
    const int directory = dir.empty() ? -1 : open_checked_directory(dir, refusal);
    if (directory < 0) return found;
    std::vector<std::string> names;
    if (DIR *listing = ::fdopendir(::dup(directory))) {
        while (const dirent *entry = ::readdir(listing))
            if (std::strncmp(entry->d_name, "HBL", 3) == 0) names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    for (const std::string &base : names) {
        const int fd = open_checked_file(directory, base, O_RDWR);
        if (fd < 0) continue;
        // A lock held means its program still runs.
        std::vector<uint8_t> bytes;
        struct stat st {};
        const bool read = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && read_all(fd, &bytes) && ::fstat(fd, &st) == 0;
        if (!read) {
            ::close(fd);
            continue;
        }
        const std::filesystem::path path = dir / base;
        const std::optional<Playable> playable = examine(bytes);
        if (playable && playable->play_ms > 0) {
            found.push_back({path, playable->file_type, playable->kbps, playable->play_ms, st.st_mtime});
        } else if (playable && playable->end == (playable->file_type == FILE_WAV ? kWavHeaderSize : kLbrHeaderSize)) {
            // A recorder's header and no sound, left by a program killed before its first
            // buffer: nothing to offer, so it goes, under the lock, instead of piling up.
            ::unlinkat(directory, base.c_str(), 0);
        }
        ::close(fd);
    }
    ::close(directory);
    std::sort(found.begin(), found.end(), [](const LeftRecording &a, const LeftRecording &b) {
        return a.written != b.written ? a.written > b.written : a.path > b.path;
    });
    return found;
}

Status repair_left_recording(const RecordingLock &lock) {
    // The locked file itself, never whatever its name leads to now.
    const int fd = ::dup(lock.fd_);
    if (fd < 0) return STATUS_OPEN_INPUT_FAILED;
    std::vector<uint8_t> bytes;
    if (!read_all(fd, &bytes)) {
        ::close(fd);
        return STATUS_READ_FAILED;
    }
    const std::optional<Playable> playable = examine(bytes);
    Status status = playable ? STATUS_OK : STATUS_INVALID_HEADER;
    if (playable && playable->file_type == FILE_WAV) {
        uint8_t sizes[4];
        put32(sizes, playable->data_size + 36);
        bool written = write_at(fd, sizes, 4, kWavRiffSizeOffset);
        put32(sizes, playable->data_size);
        written = written && write_at(fd, sizes, 4, kWavDataSizeOffset);
        if (!written) status = STATUS_WRITE_FAILED;
    }
    if (status == STATUS_OK && (::ftruncate(fd, static_cast<off_t>(playable->end)) != 0 || ::fsync(fd) != 0))
        status = STATUS_WRITE_FAILED;
    ::close(fd);
    return status;
}

// left_recordings fills in just the two types, so what is not WAV is LBR.
std::string describe_format(const LeftRecording &recording) {
    if (recording.file_type == FILE_WAV) return "WAV";
    return "LBR " + std::to_string(recording.kbps) + " kbit/s";
}

}  // namespace hl::engine
