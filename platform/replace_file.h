// Writes new content for a file the user named, so that the name changes only
// when the new content is complete. Regular or missing targets: a temporary
// file beside the target (beside the symlink's final target when the name is a
// symlink, so the link stays a link), created exclusively, given the target's
// mode (a new file: 0666 & ~umask), renamed over the target by commit().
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

class HL_PLATFORM_API FileReplacement {
public:
    // Fails (nullopt, `error` set) before any work when the target cannot be
    // replaced: it is a directory (EISDIR), its folder is missing (ENOENT) or
    // not writable (EACCES), or it exists and the user cannot write it (EACCES).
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
    // Flushes, closes and renames into place; false with `error` set, and then
    // the target is as it was (direct writes: as far as they got).
    bool commit(std::error_code &error);
    // True for devices, FIFOs and standard output.
    bool replaces_in_place() const { return temporary_.empty(); }

private:
    FileReplacement(int fd, bool owns_fd, std::filesystem::path temporary, std::filesystem::path target);
    void abandon() noexcept;

    int fd_ = -1;
    bool owns_fd_ = false;
    std::filesystem::path temporary_;  // empty for direct writes
    std::filesystem::path target_;     // the final target the rename lands on
};

}  // namespace hl::platform
