// Writes new content for a file the user named, so that the name changes only
// when the new content is complete. Regular or missing targets: a temporary
// file beside the target (beside the symlink's final target when the name is a
// symlink, so the link stays a link), created exclusively, given the target's
// mode (a new file: 0666 & ~umask), renamed over the target by commit().
// Where a rename would not keep the file what it was (its folder is not
// writable, it has other hard links, or the new file cannot be given its
// owner), the content is finished in a temporary file (beside it, else in the
// temporary folder) and commit() copies it over the target in place.
// Anything else that can be written (a device, a FIFO): written directly,
// never removed, never truncated by us. Destruction without commit() removes
// only the temporary file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/types.h"

namespace hl::platform {

class HL_API FileReplacement {
public:
    // Fails (nullopt, `error` set) before any work when the target cannot be
    // replaced: it is a directory (EISDIR), its folder is missing (ENOENT), it
    // exists and the user cannot write it (EACCES), or it is new and its folder
    // is not writable (EACCES).
    static std::optional<FileReplacement> open(const std::filesystem::path &target, std::error_code &error);
    // For "-": descriptor 1, written directly and left open.
    static FileReplacement standard_output();

    FileReplacement(FileReplacement &&other) noexcept;
    FileReplacement &operator=(FileReplacement &&other) noexcept;
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;
    ~FileReplacement();

    // The descriptor to write to; -1 after commit().
    int fd() const { return fd_; }
    // All of it, retrying short writes; false on error (errno set).
    bool write(const void *data, std::size_t size);
    // Flushes, closes and renames (or copies) into place; false with `error`
    // set, and then the target is as it was (direct writes: as far as they got;
    // a copy in place that fails after it began: as far as it got, which only
    // happens when room reserved beforehand could not be, or a device fails).
    bool commit(std::error_code &error);
    // True for devices, FIFOs and standard output.
    bool replaces_in_place() const { return kind_ == Kind::direct; }

    // SIGINT, SIGTERM and SIGHUP remove the temporary files of every open
    // replacement in the process, then end it as the signal would. For
    // programs whose signals end them; a signal that is blocked and waited
    // for is not affected.
    static void remove_temporaries_on_termination_signals();

private:
    enum class Kind { direct, rename, copy };
    FileReplacement(Kind kind, int fd, bool owns_fd, std::filesystem::path temporary, std::filesystem::path target);
    void abandon() noexcept;
    bool copy_into_target(std::error_code &error);
    void set_temporary(std::filesystem::path temporary);

    Kind kind_ = Kind::direct;
    int fd_ = -1;
    bool owns_fd_ = false;
    std::filesystem::path temporary_;  // named temporary file; empty when none (or unnamed)
    std::filesystem::path target_;     // the final target the rename or copy lands on
    int slot_ = -1;                    // where the signal handlers find temporary_
};

}  // namespace hl::platform
