/** \file
 * Writes new content for a file the user named, so that the name changes only
 * when the new content is complete. Regular or missing targets: a temporary
 * file beside the target (beside the symlink's final target when the name is a
 * symlink, so the link stays a link), created exclusively, given the target's
 * mode (a new file: 0666 & ~umask), renamed over the target by commit().
 * Where a rename would not keep the file what it was (its folder is not
 * writable, it has other hard links, or the new file cannot be given its
 * owner), the content is finished in a temporary file (beside it, else in the
 * temporary folder) and commit() copies it over the target in place.
 * Anything else that can be written (a device, a FIFO): written directly,
 * never removed, never truncated by us. Destruction without commit() removes
 * only the temporary file. A temporary file is locked while it is written, and
 * the next replacement of the same target removes those that a killed run left.
 */
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/types.h"

namespace hl::platform {

/** New content for one target file, complete before the name changes (see the file's
 *  description). An object is used by one thread at a time; objects of different targets
 *  are independent. */
class HL_API FileReplacement {
public:
    /** Starts replacing target (a symlink is followed to its final target). Fails (nullopt,
     *  `error` set) before any work when the target cannot be replaced: the name is empty
     *  (ENOENT), it is a directory (EISDIR), its folder is missing (ENOENT) or not a folder
     *  (ENOTDIR), a symlink loops (ELOOP), it exists and the user cannot write it (EACCES),
     *  it is new and its folder is not writable (EACCES), or the temporary file cannot be
     *  made. On success `error` is clear. */
    static std::optional<FileReplacement> open(const std::filesystem::path &target, std::error_code &error);
    /** For "-": descriptor 1, written directly and left open. */
    static FileReplacement standard_output();

    /** Takes over other's replacement; other is left with none (fd() -1). */
    FileReplacement(FileReplacement &&other) noexcept;
    /** Abandons this replacement (as the destructor does), then takes over other's. */
    FileReplacement &operator=(FileReplacement &&other) noexcept;
    FileReplacement(const FileReplacement &) = delete;             ///< one owner per replacement
    FileReplacement &operator=(const FileReplacement &) = delete;  ///< one owner per replacement
    /** Without commit(): closes the descriptor (never standard output's) and removes the
     *  temporary file; the target stays as it was. */
    ~FileReplacement();

    /** The descriptor to write to; -1 after commit(). */
    int fd() const { return fd_; }
    /** Writes all size bytes of data, retrying short writes; false on error (errno set,
     *  EBADF after commit()). */
    bool write(const void *data, std::size_t size);
    /** Flushes (fsync), closes and renames (or copies) into place; false with `error`
     *  set, and then the target is as it was (direct writes: as far as they got;
     *  a copy in place that fails after it began: as far as it got, which only
     *  happens when room reserved beforehand could not be, or a device fails).
     *  A second call fails with EBADF. */
    bool commit(std::error_code &error);
    /** True for devices, FIFOs and standard output, which are written directly. */
    bool replaces_in_place() const { return kind_ == Kind::direct; }

    /** Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of every open
     *  replacement in the process, then end it as the signal would. For
     *  programs whose signals end them; a signal that is blocked and waited
     *  for is not affected, nor one that already has a handler or is ignored (nohup).
     *  Call early, from any thread; a second call changes nothing. */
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
