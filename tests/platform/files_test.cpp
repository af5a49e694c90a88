// File handles, temporary names and the data-file search.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace {

using hl::testing::ScratchDir;

// Checks the handle-based file calls, the creation of temporary files and the lookup of data files
// against real files in a scratch directory. The code under test takes its directories from
// environment variables, so a test makes a ScratchDir first and then a scoped_env that points
// TMPDIR or HARBORLARK_DATA_DIR at it. Destruction runs in reverse, so the variable has its
// earlier state back before the directory object goes away. The environment belongs to the whole
// process, so an override holds for all code that runs while the object lives.
class scoped_env {
public:
    scoped_env(const char *name, const std::string &value) : name_(name) {
        // The text is copied because setenv may overwrite or free the storage getenv points to. An
        // unset variable leaves saved_ empty, which the destructor tells apart from one set to an
        // empty string.
        if (const char *old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~scoped_env() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Held as a pointer, so the name must outlive the object; the tests pass string literals.
    const char *name_;
    std::optional<std::string> saved_;
};

TEST(TempNames, AreUniquePrivateFilesWithThePrefixInTheTempDir) {
    ScratchDir dir;
    scoped_env tmpdir("TMPDIR", dir.path().string());
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[256];
        // The number 0 asks the call to pick a free name and create the file itself; the stat
        // below would fail if only a name came back.
        ASSERT_NE(GetTempFileName(0, "HBL", 0, name, sizeof name), 0);
        names.insert(name);
        const std::filesystem::path path(name);
        EXPECT_EQ(path.parent_path(), dir.path());
        EXPECT_EQ(path.filename().string().rfind("HBL", 0), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(name, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
    }
    EXPECT_EQ(names.size(), 50u);
}

TEST(TempNames, RefuseSmallBuffersAndPrefixesThatLeaveTheDirectory) {
    ScratchDir dir;
    scoped_env tmpdir("TMPDIR", dir.path().string());
    char tiny[8];
    EXPECT_EQ(GetTempFileName(0, "HBL", 0, tiny, sizeof tiny), 0);
    char name[256];
    EXPECT_EQ(GetTempFileName(0, "../", 0, name, sizeof name), 0);
    EXPECT_EQ(GetTempFileName(0, "HBL", 0, nullptr, 0), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A nonzero number is used as given: it is returned unchanged and written as four upper-case
    // hex digits, so 0x1A gives 001A.
    EXPECT_EQ(GetTempFileName(0, "HBL", 0x1A, name, sizeof name), 0x1A);
    EXPECT_EQ(std::filesystem::path(name).filename(), "HBL001A.tmp");
}

TEST(FileHandles, RoundTripWithShortReadsOnlyAtTheEnd) {
    ScratchDir dir;
    const std::string path = dir.file("data.bin");
    const HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_GT(out, 0);
    EXPECT_EQ(_lwrite(out, "abcdef", 6), 6);
    // Writing XY at offset 2 replaces cd, so abcdef becomes abXYef and the end stays at 6.
    EXPECT_EQ(_llseek(out, 2, 0), 2);
    EXPECT_EQ(_lwrite(out, "XY", 2), 2);
    EXPECT_EQ(_llseek(out, 0, 2), 6);
    EXPECT_EQ(_lclose(out), 0);

    const HFILE in = _lopen(path.c_str(), OF_READ);
    ASSERT_GT(in, 0);
    char buffer[16] = {};
    EXPECT_EQ(_lread(in, buffer, 4), 4);
    EXPECT_EQ(_lread(in, buffer + 4, 10), 2);
    EXPECT_STREQ(buffer, "abXYef");
    EXPECT_EQ(_lread(in, buffer, 10), 0);
    EXPECT_EQ(_lwrite(in, "z", 1), -1) << "opened for reading";
    EXPECT_EQ(_llseek(in, -1, 0), -1);
    EXPECT_EQ(_lclose(in), 0);
}

TEST(FileHandles, NullAndStaleHandlesTouchNothing) {
    char b[4];
    for (HFILE h : {HFILE{0}, HFILE{-1}, HFILE{999}}) {
        EXPECT_EQ(_lread(h, b, 4), -1);
        EXPECT_EQ(_lwrite(h, b, 4), -1);
        EXPECT_EQ(_llseek(h, 0, 0), -1);
        EXPECT_EQ(_lclose(h), HFILE_ERROR);
    }
    // Descriptor 0 fails F_GETFD only when it is closed, so this catches an _lclose(0) above that
    // went through to it.
    EXPECT_NE(::fcntl(0, F_GETFD), -1) << "handle 0 is not standard input";
    EXPECT_EQ(_lopen(nullptr, OF_READ), HFILE_ERROR);
}

TEST(OpenFile, ChecksExistenceAndSearchesTheDataDirectoryIgnoringCase) {
    ScratchDir dir;
    std::ofstream(dir.file("TAT32.BIN")) << "table";
    scoped_env data("HARBORLARK_DATA_DIR", dir.path().string());

    OFSTRUCT info{};
    EXPECT_EQ(OpenFile(dir.file("TAT32.BIN").c_str(), &info, OF_EXIST), 0);
    EXPECT_EQ(std::string(info.szPathName), dir.file("TAT32.BIN"));
    EXPECT_EQ(OpenFile(dir.file("nothing").c_str(), &info, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, ENOENT);

    const HFILE found = OpenFile("tat32.bin", &info, OF_READ | OF_SEARCH);
    ASSERT_GT(found, 0);
    EXPECT_EQ(std::string(info.szPathName), dir.file("TAT32.BIN"));
    _lclose(found);

    EXPECT_EQ(hl::platform::find_data_file("tat32.bin"), dir.path() / "TAT32.BIN");
    EXPECT_FALSE(hl::platform::find_data_file("missing.bin"));
    EXPECT_FALSE(hl::platform::find_in_directory(dir.path() / "sub", "../TAT32.BIN")) << "names only";
    EXPECT_EQ(OpenFile("x", nullptr, OF_EXIST), HFILE_ERROR);
}

TEST(DataFiles, ComeFromTheBuildTreeUnlessTheVariableNamesADirectory) {
    // This test program runs from the build tree, so the data generated there is its default.
    const auto build_data = std::filesystem::path(HL_BUILD_DIR) / "data" / "TAT32.BIN";
    {
        // An empty value counts as unset and gives the build tree's file. The inner scope restores
        // the variable before the second override saves it.
        scoped_env data("HARBORLARK_DATA_DIR", "");
        EXPECT_EQ(hl::platform::find_data_file("tat32.bin"), build_data);
    }
    ScratchDir empty;
    scoped_env data("HARBORLARK_DATA_DIR", empty.path().string());
    // The named directory is empty, and the lookup must not fall back to the build tree for a file
    // it lacks.
    EXPECT_NE(hl::platform::find_data_file("tat32.bin"), build_data) << "the variable names the data to use";
}

TEST(OpenFile, CreatesAndDeletes) {
    ScratchDir dir;
    const std::string path = dir.file("new.txt");
    OFSTRUCT info{};
    const HFILE created = OpenFile(path.c_str(), &info, OF_CREATE);
    ASSERT_GT(created, 0);
    EXPECT_EQ(_lwrite(created, "hi", 2), 2);
    _lclose(created);
    EXPECT_EQ(std::filesystem::file_size(path), 2u);
    EXPECT_EQ(OpenFile(path.c_str(), &info, OF_DELETE), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
