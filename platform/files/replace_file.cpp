#include "common/guard.h"
#include "platform/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>

#include "platform/fault_hooks.h"

namespace hl::platform {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The file a chain of symlinks ends at (which may not exist yet), so the
// replacement lands there and the links stay links.
std::optional<fs::path> final_target(fs::path path, std::error_code &error) {
    // The hop limit ends a loop of links, which would otherwise be followed for ever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // A path that cannot be examined is returned as it is; open then runs its own stat and
        // sorts a missing file from a real error.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            error = last_error();
            return std::nullopt;
        }
        // readlink adds no NUL and reports the length, so the buffer is cut to it.
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: /a/b pointing to c/d leads to
        // /a/c/d.
        path = fs::path(link).is_absolute() ? fs::path(link) : path.parent_path() / link;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return std::nullopt;
}

// The part of a temporary file's name that comes from its target.
std::string temporary_base(const fs::path &target) {
    std::string base = target.filename().string();
    if (base.size() > NAME_MAX - 16) base.resize(NAME_MAX - 16);  // the name must still fit
    return base;
}

// A temporary file that a killed run left beside the same target: its writer held a lock on it
// while it lived, so one that can be locked, and is not brand new (its creator may be between
// creating and locking it), belongs to nobody.
constexpr time_t kLeftTemporaryAge = 10;  // seconds

void remove_left_temporaries(const fs::path &target) {
    std::string prefix(1, '.');  // built by appending: GCC 12 at -O3 misjudges "." + string
    prefix += temporary_base(target);
    prefix += '.';
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            std::time(nullptr) - info.st_mtime >= kLeftTemporaryAge && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

// ".<name>.<6 letters>.part" beside the target, created exclusively and locked while it is
// written, so that a later run can tell a left one from a live one.
int create_temporary(const fs::path &target, mode_t mode, fs::path *name) {
    // Read and written: a copy in place reads it back.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    remove_left_temporaries(target);
    const std::string base = temporary_base(target);
    std::random_device seed;
    std::minstd_rand random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char &c : suffix) c = letters[random() % (sizeof letters - 1)];
        *name = target.parent_path() / ("." + base + "." + suffix + ".part");
        const int fd = ::open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);  // new, so nobody else holds it
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Devices and FIFOs: opened without truncation and without waiting for a
// reader, so a FIFO nobody reads fails at once (ENXIO) instead of hanging.
int open_direct(const fs::path &target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode was wanted for the open alone. Left on, a full pipe would make write fail
    // with EAGAIN instead of waiting.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// A file of no name in the temporary folder, for content that cannot wait beside its target.
int create_unnamed_temporary() {
    std::error_code ignored;
    fs::path folder = fs::temp_directory_path(ignored);
    if (folder.empty()) folder = "/tmp";
    const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string name = (folder / "harborlark.XXXXXX").string();
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

// The temporary files the termination handlers remove: plain C strings, since a handler may
// only read and unlink.
constexpr int kTemporarySlots = 256;
std::atomic<char *> temporary_names[kTemporarySlots];

int register_temporary(const fs::path &name) {
    char *copy = ::strdup(name.c_str());
    if (!copy) return -1;
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        char *expected = nullptr;
        if (temporary_names[slot].compare_exchange_strong(expected, copy)) return slot;
    }
    std::free(copy);
    return -1;
}

void unregister_temporary(int slot) {
    if (slot >= 0) std::free(temporary_names[slot].exchange(nullptr));
}

extern "C" void remove_temporaries_and_end(int signal) {
    hl::guarded([&] {
        for (auto &name : temporary_names) {
            if (const char *path = name.load()) ::unlink(path);
        }
        std::signal(signal, SIG_DFL);
        std::raise(signal);  // delivered as this handler returns
    });
}

// Whether renaming a new file over the existing `info` would keep it what it was: its folder
// takes new names, no other name shares it, and `fd` (the new file) could be given its owner.
bool rename_keeps_the_file(const struct stat &info, bool folder_writable, int fd) {
    struct stat made {};
    return folder_writable && info.st_nlink <= 1 && ::fstat(fd, &made) == 0 && made.st_uid == info.st_uid &&
           made.st_gid == info.st_gid;
}

// Failures are ignored, because the rename has already happened and commit can no longer be taken
// back.
void sync_directory(const fs::path &dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // durability of the rename; the content is already safe
    ::close(fd);
}

}  // namespace

FileReplacement::FileReplacement(Kind kind, int fd, bool owns_fd, fs::path temporary, fs::path target)
    : kind_(kind), fd_(fd), owns_fd_(owns_fd), target_(std::move(target)) {
    set_temporary(std::move(temporary));
}

FileReplacement::FileReplacement(FileReplacement &&other) noexcept
    : kind_(other.kind_),
      fd_(std::exchange(other.fd_, -1)),
      owns_fd_(std::exchange(other.owns_fd_, false)),
      temporary_(std::exchange(other.temporary_, {})),
      target_(std::exchange(other.target_, {})),
      slot_(std::exchange(other.slot_, -1)) {}

FileReplacement &FileReplacement::operator=(FileReplacement &&other) noexcept {
    if (this != &other) {
        abandon();
        kind_ = other.kind_;
        fd_ = std::exchange(other.fd_, -1);
        owns_fd_ = std::exchange(other.owns_fd_, false);
        temporary_ = std::exchange(other.temporary_, {});
        target_ = std::exchange(other.target_, {});
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::set_temporary(fs::path temporary) {
    unregister_temporary(std::exchange(slot_, -1));
    temporary_ = std::move(temporary);
    if (!temporary_.empty()) slot_ = register_temporary(temporary_);
}

void FileReplacement::abandon() noexcept {
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    set_temporary({});
}

void FileReplacement::remove_temporaries_on_termination_signals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        // A signal the caller ignores (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = remove_temporaries_and_end;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

std::optional<FileReplacement> FileReplacement::open(const fs::path &target, std::error_code &error) {
    error.clear();
    if (target.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    const auto resolved = final_target(target, error);
    if (!resolved) return std::nullopt;
    auto fail = [&](int code) -> std::optional<FileReplacement> {
        error = {code, std::generic_category()};
        return std::nullopt;
    };

    struct stat info {};
    const bool exists = ::stat(resolved->c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISDIR(info.st_mode)) return fail(EISDIR);
    if (exists && !S_ISREG(info.st_mode)) {
        const int fd = open_direct(*resolved);
        if (fd < 0) return fail(errno);
        return FileReplacement(Kind::direct, fd, true, {}, *resolved);
    }

    const fs::path folder = resolved->has_parent_path() ? resolved->parent_path() : fs::path(".");
    struct stat folder_info {};
    if (::stat(folder.c_str(), &folder_info) != 0) return fail(errno);
    if (!S_ISDIR(folder_info.st_mode)) return fail(ENOTDIR);
    const bool folder_writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
    if (!folder_writable && (!exists || errno != EACCES)) return fail(errno);
    if (exists && ::access(resolved->c_str(), W_OK) != 0) return fail(errno);

    const fs::path placed = folder / resolved->filename();
    if (!folder_writable) {
        const int fd = create_unnamed_temporary();
        if (fd < 0) return fail(errno);
        return FileReplacement(Kind::copy, fd, true, {}, placed);
    }
    fs::path temporary;
    const int fd = create_temporary(placed, exists ? 0600 : 0666, &temporary);
    if (fd < 0) return fail(errno);
    FileReplacement replacement(Kind::rename, fd, true, temporary, placed);
    if (exists) {
        // Owner first: a change of owner clears set-id bits that fchmod then restores.
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) (void)::fchown(fd, info.st_uid, info.st_gid);
        if (::fchmod(fd, info.st_mode & 07777) != 0) return fail(errno);
        if (!rename_keeps_the_file(info, folder_writable, fd)) replacement.kind_ = Kind::copy;
    }
    return replacement;
}

FileReplacement FileReplacement::standard_output() {
    return FileReplacement(Kind::direct, STDOUT_FILENO, false, {}, {});
}

// Returns false with errno set. Bytes already written stay and the failure is not recorded, so a
// caller must drop the object then and not commit it.
bool FileReplacement::write(const void *data, std::size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        // Every byte here grows the file, so a full-disk fault applies to all of it.
        const auto fault = faults::detail::on_write(size, [&] { return size; });
        std::size_t allowed = fault.bytes;
        while (allowed > 0) {
            const ssize_t n = ::write(fd_, p, allowed);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            // A write of 0 bytes makes no progress, and repeating it could loop without end.
            if (n == 0) {
                errno = EIO;
                return false;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
            allowed -= static_cast<std::size_t>(n);
        }
        if (fault.error != 0) {
            errno = fault.error;
            return false;
        }
    }
    return true;
}

bool FileReplacement::commit(std::error_code &error) {
    error.clear();
    if (fd_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (replaces_in_place()) {
        const int fd = std::exchange(fd_, -1);
        if (owns_fd_ && ::close(fd) != 0 && errno != EINTR) {
            error = last_error();
            return false;
        }
        return true;
    }
    if (kind_ == Kind::copy) {
        const bool copied = copy_into_target(error);
        abandon();
        return copied;
    }
    const bool synced = ::fsync(fd_) == 0;
    if (!synced) error = last_error();
    const int closed = ::close(std::exchange(fd_, -1));
    if (synced && closed != 0) error = last_error();
    if (error || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        if (!error) error = last_error();
        abandon();
        return false;
    }
    set_temporary({});
    sync_directory(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
    return true;
}

bool FileReplacement::copy_into_target(std::error_code &error) {
    struct stat made {};
    if (::fstat(fd_, &made) != 0) {
        error = last_error();
        return false;
    }
    const int target = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (target < 0) {
        error = last_error();
        return false;
    }
    const auto fail = [&] {
        error = last_error();
        ::close(target);
        return false;
    };
    // The room first, so that a full disk refuses before the old content is touched.
    if (made.st_size > 0 && ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0 && errno != EOPNOTSUPP)
        return fail();
    char buffer[65536];
    for (off_t at = 0; at < made.st_size;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return fail();
        }
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::pwrite(target, buffer + put, static_cast<size_t>(n - put), at + put);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = EIO;
                return fail();
            }
            put += w;
        }
        at += n;
    }
    if (::ftruncate(target, made.st_size) != 0 || ::fsync(target) != 0) return fail();
    if (::close(target) != 0 && errno != EINTR) {
        error = last_error();
        return false;
    }
    return true;
}

}  // namespace hl::platform
