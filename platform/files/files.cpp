// File access through small handles of this layer over POSIX descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/fault_hooks.h"
#include "common/guard.h"
#include "platform/handle_table.h"

namespace hl::platform {
namespace {

// Maps small positive handles to POSIX descriptors and runs the 16-bit file calls on them. Opening
// goes through open_handle, which puts the new descriptor into one shared table; the transfer and
// seek calls look it up there, and _lclose takes it out again. The table's mutex is held only for
// the lookup or change, not during the system call that follows. Reads and writes first ask the
// fault hooks how many bytes may pass. OpenFile adds path resolution and reports failures through
// its info record.
struct file_state {
    std::mutex mutex;
    detail::handle_table<int, 0x7FFF> descriptors;  // HFILE is signed 16-bit
};

file_state &files() {
    static file_state instance;
    return instance;
}

// Gives -1 for a zero, negative or unknown handle, which callers turn into their own error before
// any system call.
int descriptor(HFILE file) {
    if (file <= 0) return -1;
    file_state &s = files();
    std::lock_guard lock(s.mutex);
    const int *fd = s.descriptors.find(static_cast<uint16_t>(file));
    return fd == nullptr ? -1 : *fd;
}

HFILE open_handle(const char *path, int flags) {
    if (path == nullptr) return HFILE_ERROR;
    const int fd = ::open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) return HFILE_ERROR;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return HFILE_ERROR;
    }
    file_state &s = files();
    std::lock_guard lock(s.mutex);
    uint16_t handle = 0;
    const bool stored = hl::guarded(false, [&] {
        handle = s.descriptors.insert(fd);
        return true;
    });
    if (handle == 0) {  // the descriptor goes too, whether the table is full or memory ran out
        ::close(fd);
        errno = stored ? EMFILE : ENOMEM;
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(handle);
}

// Only the low two bits count, so OpenFile can pass its whole style. The value 3 falls back to
// read-only.
int access_flags(int mode) {
    switch (mode & 3) {
    case OF_WRITE: return O_WRONLY;
    case OF_READWRITE: return O_RDWR;
    default: return O_RDONLY;
    }
}

// Where OpenFile looks for a name: as given, or with OF_SEARCH and no
// directory in the name, the working directory and then the data files.
std::filesystem::path resolve(const char *name, UINT style) {
    const std::string text = name;
    // Any slash in the name turns the search off, so "sub/a.dat" is taken as given even with
    // OF_SEARCH.
    if (!(style & OF_SEARCH) || text.find('/') != std::string::npos) return text;
    if (auto here = find_in_directory(std::filesystem::current_path(), text)) return *here;
    if (auto data = find_data_file(text)) return *data;
    return text;
}

HFILE open_file(const char *name, OFSTRUCT *info, UINT style) {
    *info = OFSTRUCT{};
    // The offset of the path, not the size of the whole record, which would not fit into a byte.
    info->cBytes = static_cast<BYTE>(offsetof(OFSTRUCT, szPathName));
    info->fFixedDisk = 1;
    if (name == nullptr || name[0] == '\0') {
        info->nErrCode = ENOENT;
        return HFILE_ERROR;
    }
    std::error_code error;
    const auto path = std::filesystem::absolute(resolve(name, style), error).lexically_normal();
    const std::string full = path.string();
    // Equal length is refused too, since the copy below needs one more byte for the NUL: 4095
    // characters is the longest path that fits.
    if (error || full.size() >= sizeof info->szPathName) {
        info->nErrCode = ENAMETOOLONG;
        return HFILE_ERROR;
    }
    std::memcpy(info->szPathName, full.c_str(), full.size() + 1);
    // Reads errno, so it has to be called right after the call that failed, with nothing in
    // between.
    auto failed = [&] {
        info->nErrCode = static_cast<UINT>(errno);
        return HFILE_ERROR;
    };
    // The order of these tests decides when several flags are set: OF_PARSE wins over OF_DELETE,
    // so nothing is deleted, and OF_DELETE wins over OF_EXIST.
    if (style & OF_PARSE) return 0;
    if (style & OF_DELETE) return ::unlink(full.c_str()) == 0 ? 0 : failed();
    if (style & OF_EXIST) {
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0) return failed();
        if (!S_ISREG(st.st_mode)) {
            errno = EISDIR;
            return failed();
        }
        return 0;
    }
    // OF_CREATE overrides the access bits: the file is opened for reading and writing and is
    // truncated if it exists.
    const int flags = (style & OF_CREATE) ? O_RDWR | O_CREAT | O_TRUNC : access_flags(style);
    const HFILE handle = open_handle(full.c_str(), flags);
    return handle == HFILE_ERROR ? failed() : handle;
}

}  // namespace
}  // namespace hl::platform

std::size_t hl::platform::faults::detail::open_files() {
    file_state &s = files();
    std::lock_guard lock(s.mutex);
    return s.descriptors.size();
}

using namespace hl::platform;

extern "C" {

HFILE OpenFile(const char *name, OFSTRUCT *info, UINT style) {
    return hl::guarded<HFILE>(HFILE_ERROR, [&]() -> HFILE {
        if (info == nullptr) return HFILE_ERROR;
        return open_file(name, info, style);
    });
}

HFILE _lopen(const char *path, int mode) {
    return hl::guarded<HFILE>(HFILE_ERROR, [&]() -> HFILE { return open_handle(path, access_flags(mode)); });
}

HFILE _lcreat(const char *path, int) {
    return hl::guarded<HFILE>(HFILE_ERROR, [&]() -> HFILE { return open_handle(path, O_RDWR | O_CREAT | O_TRUNC); });
}

LONG _lread(HFILE file, void *buffer, DWORD count) {
    return hl::guarded<LONG>(-1, [&]() -> LONG {
        const int fd = descriptor(file);
        if (fd < 0 || count > static_cast<DWORD>(INT32_MAX) || (buffer == nullptr && count != 0)) return -1;
        const auto fault = faults::detail::on_read(count);
        if (fault.error != 0) {
            errno = fault.error;
            return -1;
        }
        auto *p = static_cast<char *>(buffer);
        DWORD done = 0;
        while (done < count) {
            const ssize_t n = ::read(fd, p + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += static_cast<DWORD>(n);
        }
        return static_cast<LONG>(done);
    });
}

LONG _lwrite(HFILE file, const void *buffer, DWORD count) {
    return hl::guarded<LONG>(-1, [&]() -> LONG {
        const int fd = descriptor(file);
        if (fd < 0 || count > static_cast<DWORD>(INT32_MAX) || (buffer == nullptr && count != 0)) return -1;
        const auto fault = faults::detail::on_write(count, [&] {
            struct stat info {};
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at < 0 || ::fstat(fd, &info) != 0) return std::size_t{count};
            const off_t end = at + static_cast<off_t>(count);
            return static_cast<std::size_t>(std::clamp<off_t>(end - info.st_size, 0, static_cast<off_t>(count)));
        });
        const auto allowed = static_cast<DWORD>(fault.bytes);
        const auto *p = static_cast<const char *>(buffer);
        DWORD done = 0;
        while (done < allowed) {
            const ssize_t n = ::write(fd, p + done, allowed - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            done += static_cast<DWORD>(n);
        }
        if (fault.error != 0) {
            errno = fault.error;
            return -1;
        }
        return static_cast<LONG>(done);
    });
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    return hl::guarded<LONG>(-1, [&]() -> LONG {
        const int fd = descriptor(file);
        if (fd < 0 || origin < 0 || origin > 2) return -1;
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        const off_t before = ::lseek(fd, 0, SEEK_CUR);
        const off_t position = ::lseek(fd, offset, whence);
        if (position < 0) return -1;
        if (position > INT32_MAX) {  // not expressible: stay where we were
            ::lseek(fd, before, SEEK_SET);
            return -1;
        }
        return static_cast<LONG>(position);
    });
}

HFILE _lclose(HFILE file) {
    return hl::guarded<HFILE>(HFILE_ERROR, [&]() -> HFILE {
        if (file <= 0) return HFILE_ERROR;
        int fd = -1;
        {
            file_state &s = files();
            std::lock_guard lock(s.mutex);
            const int *found = s.descriptors.find(static_cast<uint16_t>(file));
            if (found == nullptr) return HFILE_ERROR;
            fd = *found;
            s.descriptors.erase(static_cast<uint16_t>(file));
        }
        return ::close(fd) == 0 ? 0 : HFILE_ERROR;
    });
}

}  // extern "C"
