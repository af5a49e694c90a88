// Replacing a file whole: the name changes only when the new content is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/fault_injection.h"
#include "platform/replace_file.h"
#include "tests/support/scratch_dir.h"

namespace {

using hl::testing::ScratchDir;

namespace fs = std::filesystem;
using hl::platform::FileReplacement;

// Reads the file as raw bytes. A file that cannot be opened gives an empty string as well, so the
// tests compare the result with text that is not empty.
std::string contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path &path, const std::string &text, mode_t mode = 0644) {
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the mode changes. Setting the mode last lets a file be made with 0444 and keeps the umask
    // out of the final bits.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

mode_t mode_of(const fs::path &path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits, so the result compares directly with a value such as 0640.
    return info.st_mode & 07777;
}

// Counts the names directly inside dir, without going into subfolders; the iterator skips "." and
// "..". The tests use the count to show that no temporary file stays beside the target.
std::size_t entries(const fs::path &dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

FileReplacement opened(const fs::path &target) {
    std::error_code error;
    auto replacement = FileReplacement::open(target, error);
    EXPECT_TRUE(replacement.has_value()) << target << ": " << error.message();
    // The replacement is moved out to the caller, whose scope then decides when an uncommitted one
    // is abandoned.
    return std::move(*replacement);
}

// Runs check in a child without root's rights (when we have them), since
// root may write anything; the child's exit status is the result.
bool as_ordinary_user(const std::function<bool()> &check) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process has no right to change
        // its group. _exit ends the child without running exit handlers or static destructors
        // copied from the test program.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as a failure, like an exit status of 1 or 2.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileReplacement, ChangesTheTargetOnlyOnCommitAndKeepsItsMode) {
    ScratchDir dir;
    const auto target = dir.path() / "take.wav";
    put(target, "old", 0640);
    {
        auto replacement = opened(target);
        EXPECT_FALSE(replacement.replaces_in_place());
        ASSERT_TRUE(replacement.write("new content", 11));
        // The 11 bytes are already written here, yet a reader of the name still sees the old text
        // until commit.
        EXPECT_EQ(contents(target), "old");
        std::error_code error;
        ASSERT_TRUE(replacement.commit(error)) << error.message();
    }
    EXPECT_EQ(contents(target), "new content");
    EXPECT_EQ(mode_of(target), 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);  // no temporary file left
}

TEST(FileReplacement, AbandonedOrFailedWritesLeaveTheTargetAndNoTemporary) {
    ScratchDir dir;
    const auto target = dir.path() / "take.wav";
    put(target, "old");
    {
        auto replacement = opened(target);
        // The scope ends without a commit, so the destructor has to discard the four bytes.
        ASSERT_TRUE(replacement.write("half", 4));
    }
    {
        auto replacement = opened(target);
        // Room for 2 bytes against a write of 13: the write starts and then fails part way.
        hl::platform::faults::disk_full_after(2);
        EXPECT_FALSE(replacement.write("more than two", 13));
        // errno is checked right after the write, before another call can change it.
        EXPECT_EQ(errno, ENOSPC);
        // The fault is switched off inside the scope, so that it affects neither the clean-up of
        // this replacement nor the later ones.
        hl::platform::faults::reset();
    }
    EXPECT_EQ(contents(target), "old");
    {
        // Here the target does not exist yet. Abandoning the write must not leave an empty or
        // partial file under the new name.
        auto replacement = opened(dir.path() / "fresh.wav");
        ASSERT_TRUE(replacement.write("x", 1));
    }
    EXPECT_FALSE(fs::exists(dir.path() / "fresh.wav"));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(FileReplacement, NewFilesGetTheUmaskMode) {
    ScratchDir dir;
    // With this mask a new file asked for with 0666 ends as 0640: 027 clears group write and all
    // bits for others. The umask belongs to the whole process, so it is put back before the mode
    // is checked.
    const mode_t old_mask = ::umask(027);
    auto replacement = opened(dir.path() / "new.wav");
    std::error_code error;
    // EXPECT rather than ASSERT, because an early return would leave the changed umask to the
    // tests that follow.
    EXPECT_TRUE(replacement.write("abc", 3) && replacement.commit(error));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir.path() / "new.wav"), 0640u);
}

TEST(FileReplacement, WritesThroughAChainOfSymlinksAndKeepsTheLinks) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "store");
    put(dir.path() / "store" / "real.wav", "old", 0600);
    // A relative link target is resolved from the folder that holds the link, so outer leads to
    // inner and inner to store/real.wav.
    fs::create_symlink("store/real.wav", dir.path() / "inner");
    fs::create_symlink("inner", dir.path() / "outer");
    auto replacement = opened(dir.path() / "outer");
    std::error_code error;
    ASSERT_TRUE(replacement.write("new", 3) && replacement.commit(error)) << error.message();
    // If the new file had been renamed onto the name that was opened, outer would now be a regular
    // file and the link would be lost.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "outer"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "inner"));
    EXPECT_EQ(contents(dir.path() / "store" / "real.wav"), "new");
    EXPECT_EQ(mode_of(dir.path() / "store" / "real.wav"), 0600u);
    // The single entry is real.wav, so nothing temporary remains in the folder at the end of the
    // chain.
    EXPECT_EQ(entries(dir.path() / "store"), 1u);

    // A dangling link creates the file it names.
    fs::create_symlink("store/later.wav", dir.path() / "dangling");
    auto later = opened(dir.path() / "dangling");
    ASSERT_TRUE(later.write("x", 1) && later.commit(error));
    EXPECT_EQ(contents(dir.path() / "store" / "later.wav"), "x");
}

TEST(FileReplacement, DevicesAndFifosAreWrittenDirectly) {
    auto null = opened("/dev/null");
    // Renaming a file over a device would put a regular file in its place, so these targets are
    // written through their own name.
    EXPECT_TRUE(null.replaces_in_place());
    std::error_code error;
    EXPECT_TRUE(null.write("abc", 3) && null.commit(error));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ScratchDir dir;
    const auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: an immediate error, not a hang.
    EXPECT_FALSE(FileReplacement::open(fifo, error).has_value());
    // This is ENXIO, the error of a non-blocking open for writing on a FIFO without a reader.
    EXPECT_EQ(error, std::errc::no_such_device_or_address);

    // O_NONBLOCK lets the read end open at once although no writer exists yet; a blocking open
    // would wait here for good.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        auto replacement = opened(fifo);
        EXPECT_TRUE(replacement.replaces_in_place());
        ASSERT_TRUE(replacement.write("ping", 4));
    }  // abandoning a direct write removes nothing
    // The buffer starts zeroed and is longer than the four bytes read, so it is a terminated
    // string for the comparison below.
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "ping");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(FileReplacement, RefusesTargetsItCannotReplaceBeforeAnyWork) {
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // the unprivileged child must get in
    fs::create_directory(dir.path() / "folder");
    // The second argument names a folder whose attributes are copied; the next line then takes the
    // write permission away.
    fs::create_directory(dir.path() / "locked", dir.path());
    fs::permissions(dir.path() / "locked", static_cast<fs::perms>(0555));
    put(dir.path() / "read_only.wav", "keep", 0444);
    put(dir.path() / "other.wav", "keep", 0666);
    fs::create_symlink("folder", dir.path() / "link_to_folder");

    struct refusal {
        const char *name;
        std::errc expected;
    };
    const refusal cases[] = {
        {"folder", std::errc::is_a_directory},
        {"link_to_folder", std::errc::is_a_directory},
        {"missing/take.wav", std::errc::no_such_file_or_directory},
        {"read_only.wav/take.wav", std::errc::not_a_directory},
        {"locked/take.wav", std::errc::permission_denied},
        {"read_only.wav", std::errc::permission_denied},
    };
    // The checks run in a forked child, where a failed gtest assertion would be lost to the
    // parent. They are therefore gathered in one bool, and details go to stderr.
    const bool all_refused = as_ordinary_user([&] {
        bool ok = true;
        for (const auto &c : cases) {
            std::error_code error;
            const bool opened = FileReplacement::open(dir.path() / c.name, error).has_value();
            // Both parts matter: an open that succeeds is wrong, and so is a refusal for another
            // reason than the listed one.
            if (opened || error != c.expected) {
                std::fprintf(stderr, "%s: opened %d, %s\n", c.name, opened, error.message().c_str());
                ok = false;
            }
        }
        // A file in a writable folder that we may write is replaced, and keeps its mode.
        std::error_code error;
        // The child may be neither owner nor group of this file, so it relies on the write
        // permission that 0666 gives to others.
        auto other = FileReplacement::open(dir.path() / "other.wav", error);
        return ok && other && other->write("new", 3) && other->commit(error);
    });
    EXPECT_TRUE(all_refused);
    EXPECT_EQ(contents(dir.path() / "read_only.wav"), "keep");
    EXPECT_EQ(contents(dir.path() / "other.wav"), "new");
    EXPECT_EQ(mode_of(dir.path() / "other.wav"), 0666u);
    // The refused open in the read-only folder left no file behind.
    EXPECT_EQ(entries(dir.path() / "locked"), 0u);
}

// Where a rename would change what the file is, the new content is copied over it in place:
// a writable file in a folder that is not, a file with other hard links, a file of another owner.
TEST(FileReplacement, CopiesInPlaceWhereARenameWouldNotKeepTheFile) {
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir.path() / "locked");
    put(dir.path() / "locked" / "take.wav", "old", 0666);
    fs::permissions(dir.path() / "locked", static_cast<fs::perms>(0555));
    fs::create_directory(dir.path() / "shared");
    fs::permissions(dir.path() / "shared", fs::perms::all);
    put(dir.path() / "shared" / "theirs.wav", "old", 0666);  // root's, when we are root
    put(dir.path() / "linked.wav", "old", 0640);
    fs::create_hard_link(dir.path() / "linked.wav", dir.path() / "other_name.wav");

    struct stat before {};
    ASSERT_EQ(::stat((dir.path() / "linked.wav").c_str(), &before), 0);
    auto linked = opened(dir.path() / "linked.wav");
    std::error_code error;
    ASSERT_TRUE(linked.write("new content", 11));
    EXPECT_EQ(contents(dir.path() / "linked.wav"), "old");  // nothing changes before commit
    ASSERT_TRUE(linked.commit(error)) << error.message();
    struct stat after {};
    ASSERT_EQ(::stat((dir.path() / "linked.wav").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contents(dir.path() / "other_name.wav"), "new content");
    EXPECT_EQ(mode_of(dir.path() / "linked.wav"), 0640u);
    EXPECT_EQ(entries(dir.path()), 4u);  // no temporary left beside them

    const bool written = as_ordinary_user([&] {
        bool ok = true;
        for (const char *name : {"locked/take.wav", "shared/theirs.wav"}) {
            std::error_code failure;
            auto replacement = FileReplacement::open(dir.path() / name, failure);
            const bool done = replacement && replacement->write("x", 1) && replacement->commit(failure);
            if (!done) std::fprintf(stderr, "%s: %s\n", name, failure.message().c_str());
            ok = ok && done;
        }
        return ok;
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(contents(dir.path() / "locked" / "take.wav"), "x");
    EXPECT_EQ(contents(dir.path() / "shared" / "theirs.wav"), "x");
    struct stat theirs {};
    ASSERT_EQ(::stat((dir.path() / "shared" / "theirs.wav").c_str(), &theirs), 0);
    EXPECT_EQ(theirs.st_uid, ::geteuid());  // still the owner's
    EXPECT_EQ(entries(dir.path() / "shared"), 1u);
    EXPECT_EQ(entries(dir.path() / "locked"), 1u);
}

// An abandoned copy in place leaves the target as it was.
TEST(FileReplacement, AnAbandonedCopyInPlaceLeavesTheTarget) {
    ScratchDir dir;
    put(dir.path() / "linked.wav", "old");
    fs::create_hard_link(dir.path() / "linked.wav", dir.path() / "other_name.wav");
    {
        auto replacement = opened(dir.path() / "linked.wav");
        ASSERT_TRUE(replacement.write("half", 4));
    }
    EXPECT_EQ(contents(dir.path() / "other_name.wav"), "old");
    EXPECT_EQ(entries(dir.path()), 2u);
}

}  // namespace
