// The files a user names on the command line: inputs checked before any work (a missing one is
// bad usage, one that cannot be read fails the operation), and outputs written through a
// replacement so that a failed run leaves what was there untouched.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "platform/replace_file.h"

namespace hl::cli {

// "-" names standard input or standard output wherever a stream will do.
inline bool is_standard_stream(const std::string &path) { return path == "-"; }

enum class InputUse { stream, seekable };

// Nothing when `path` can be read as `use` needs; otherwise the complaint is made and the
// exit status returned.
inline std::optional<int> refuse_input(std::string_view command, const std::string &path,
                                       InputUse use = InputUse::seekable) {
    if (is_standard_stream(path)) {
        if (use == InputUse::stream) return std::nullopt;
        complain(command, "cannot read from standard input; name a file");
        return EXIT_USAGE;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            complain(command, "%s does not exist", path.c_str());
            return EXIT_USAGE;
        }
        complain(command, "cannot read %s: %s", path.c_str(), std::strerror(errno));
        return EXIT_FAILURE_RESULT;
    }
    if (S_ISDIR(info.st_mode)) {
        complain(command, "%s is a directory, not a file", path.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (!S_ISREG(info.st_mode) && use == InputUse::seekable) {
        complain(command, "%s is not a regular file; this subcommand needs a file it can seek in", path.c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        complain(command, "cannot read %s: %s", path.c_str(), std::strerror(errno));
        return EXIT_FAILURE_RESULT;
    }
    return std::nullopt;
}

// Opens an input for reading as a stream: descriptor 0 for "-". -1 after a complaint.
inline int open_input(std::string_view command, const std::string &path) {
    if (is_standard_stream(path)) return STDIN_FILENO;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) complain(command, "cannot read %s: %s", path.c_str(), std::strerror(errno));
    return fd;
}

// Up to `count` first bytes of standard input, left in it for whoever reads it next: read at
// the position of a file, copied out of a pipe with tee(2). Empty where neither can be done
// (a terminal, a socket).
inline std::string peek_standard_input(size_t count) {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0) return {};
    std::string head(count, '\0');
    if (S_ISREG(info.st_mode)) {
        const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        const ssize_t n = at < 0 ? -1 : ::pread(STDIN_FILENO, head.data(), count, at);
        head.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return head;
    }
    int copy[2];
    if (!S_ISFIFO(info.st_mode) || ::pipe2(copy, O_CLOEXEC) != 0) return {};
    size_t got = 0;
    for (;;) {
        // tee copies what the pipe holds now; until `count` bytes or the end are there, look again.
        const ssize_t n = ::tee(STDIN_FILENO, copy[1], count, 0);
        if (n < 0 && errno == EINTR) continue;
        got = n > 0 ? static_cast<size_t>(::read(copy[0], head.data(), static_cast<size_t>(n))) : 0;
        if (n <= 0 || got >= count) break;
        if (::poll(nullptr, 0, 10) < 0 && errno != EINTR) break;
    }
    ::close(copy[0]);
    ::close(copy[1]);
    head.resize(got);
    return head;
}

// An unnamed temporary file, gone when closed; -1 when none can be made.
inline int temporary_file() {
    FILE *spool = std::tmpfile();
    if (!spool) return -1;
    const int fd = ::dup(fileno(spool));
    std::fclose(spool);
    return fd;
}

// A temporary file holding `already_read` and then all that can still be read from `from`, for
// what must seek in an input that is a pipe. -1 when it cannot be read or kept.
inline int spooled(int from, std::string_view already_read = {}) {
    const int fd = from < 0 ? -1 : temporary_file();
    if (fd < 0) return -1;
    if (!already_read.empty() &&
        ::write(fd, already_read.data(), already_read.size()) != static_cast<ssize_t>(already_read.size())) {
        ::close(fd);
        return -1;
    }
    char buffer[65536];
    for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || ::write(fd, buffer, static_cast<size_t>(n)) != n) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// True when both names lead to the same file (device and inode).
inline bool same_file(const std::string &a, const std::string &b) {
    struct stat x {
    }, y{};
    return !is_standard_stream(a) && !is_standard_stream(b) && ::stat(a.c_str(), &x) == 0 &&
           ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A written output: the replacement of the named file (or standard output for "-").
struct Output {
    hl::platform::FileReplacement file;
    std::string name;
    bool standard() const { return is_standard_stream(name); }
};

// Opens `path` for new content before any work is done; refuses an output that is one of the
// inputs. Nothing after a complaint, with `status` set.
inline std::optional<Output> open_output(std::string_view command, const std::string &path,
                                         const std::vector<std::string> &inputs, int &status) {
    if (is_standard_stream(path)) return Output{hl::platform::FileReplacement::standard_output(), path};
    for (const std::string &input : inputs) {
        if (same_file(input, path)) {
            complain(command, "%s is also the input; name another output", path.c_str());
            status = EXIT_USAGE;
            return std::nullopt;
        }
    }
    std::error_code error;
    std::optional<hl::platform::FileReplacement> file = hl::platform::FileReplacement::open(path, error);
    if (!file) {
        complain(command, "cannot write %s: %s", path.c_str(), error.message().c_str());
        status = EXIT_FAILURE_RESULT;
        return std::nullopt;
    }
    return Output{std::move(*file), path};
}

// Puts the complete content in place. False after a complaint.
inline bool commit_output(std::string_view command, Output &output) {
    std::error_code error;
    if (output.file.commit(error)) return true;
    complain(command, "cannot write %s: %s", output.name.c_str(), error.message().c_str());
    return false;
}

// The lower-case extension of a file name without its dot ("" when it has none).
inline std::string extension_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// Warns when an output's name promises something other than what is written into it.
inline void warn_if_misnamed(std::string_view command, const std::string &path, std::string_view written_ext,
                             const char *written_name) {
    if (is_standard_stream(path)) return;
    const std::string ext = extension_of(path);
    if (!ext.empty() && ext != written_ext)
        complain(command, "warning: %s will hold %s, not what its extension .%s suggests", path.c_str(), written_name,
                 ext.c_str());
}

}  // namespace hl::cli
