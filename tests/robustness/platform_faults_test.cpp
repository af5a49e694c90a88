// The faults themselves, on the platform's file, multimedia file and memory
// services: what each call returns and what reaches the disk.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/mmio.h"
#include "tests/robustness/allocation_faults.h"
#include "tests/robustness/fault_fixture.h"

namespace hl::robustness {
namespace {

// Writes of 4, 10 and 3 bytes after a fault armed with a budget of 10.
struct WriteCase {
    const char *name;
    std::function<void()> arm;
    LONG second_lwrite;  // what _lwrite returns for the write that passes the budget
    LONG third;          // and for the write after it
    size_t on_disk;      // bytes in the file afterwards
    int error;           // errno of the failing write (0: none)
    // A failed mmioWrite leaves the position where it was, so the third write
    // lands in place there.
    LONG mmio_third;
    size_t mmio_on_disk;
};

const WriteCase kWriteCases[] = {
    {"fail", [] { faults::fail_writes_after(10); }, -1, -1, 4, EIO, -1, 4},
    {"short", [] { faults::short_write_after(10); }, 6, 3, 13, 0, 3, 10},
    {"disk_full", [] { faults::disk_full_after(10); }, -1, -1, 10, ENOSPC, 3, 10},
};

class WriteFaults : public FaultTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteFaults, ThroughFileHandles) {
    const WriteCase &c = GetParam();
    const std::string name = path("file");
    const HFILE file = _lcreat(name.c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    c.arm();
    const char bytes[10] = {};
    EXPECT_EQ(_lwrite(file, bytes, 4), 4);
    errno = 0;
    EXPECT_EQ(_lwrite(file, bytes, 10), c.second_lwrite);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(_lwrite(file, bytes, 3), c.third);
    _lclose(file);
    EXPECT_EQ(read(name).size(), c.on_disk);
}

TEST_P(WriteFaults, ThroughMultimediaFiles) {
    const WriteCase &c = GetParam();
    const std::string name = path("file");
    const HMMIO file = mmioOpen(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(file, 0);
    c.arm();
    const char bytes[10] = {};
    EXPECT_EQ(mmioWrite(file, bytes, 4), 4);
    EXPECT_EQ(mmioWrite(file, bytes, 10), -1);  // never partial, so a short write is a failure
    EXPECT_EQ(mmioWrite(file, bytes, 3), c.mmio_third);
    mmioClose(file, 0);
    EXPECT_EQ(read(name).size(), c.mmio_on_disk);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteFaults, ::testing::ValuesIn(kWriteCases),
                         [](const auto &info) { return std::string(info.param.name); });

using Faults = FaultTest;

TEST_F(Faults, AFullDiskStillLetsAFileBeOverwrittenInPlace) {
    const std::string name = write("file", Bytes(100, 1));
    const HMMIO file = mmioOpen(name.c_str(), nullptr, MMIO_READWRITE);
    ASSERT_NE(file, 0);
    faults::disk_full_after(0);
    const char patch[4] = {2, 2, 2, 2};
    EXPECT_EQ(mmioSeek(file, 40, SEEK_SET), 40);
    EXPECT_EQ(mmioWrite(file, patch, 4), 4);
    EXPECT_EQ(mmioSeek(file, 98, SEEK_SET), 98);
    EXPECT_EQ(mmioWrite(file, patch, 4), -1);  // two bytes in place land, two more do not fit
    mmioClose(file, 0);
    Bytes expected(100, 1);
    std::fill_n(expected.begin() + 40, 4, 2);
    std::fill_n(expected.begin() + 98, 2, 2);
    EXPECT_EQ(read(name), expected);
}

TEST_F(Faults, ReadsFailOnceTheBudgetIsSpentAndMemoryImagesAreSpared) {
    Bytes image(64, 7);
    const std::string name = write("file", image);
    const HFILE file = _lopen(name.c_str(), OF_READ);
    const HMMIO multimedia = mmioOpen(name.c_str(), nullptr, MMIO_READ);
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char *>(image.data());
    info.cchBuffer = static_cast<LONG>(image.size());
    const HMMIO memory = mmioOpen(nullptr, &info, MMIO_READ);
    ASSERT_TRUE(file != HFILE_ERROR && multimedia != 0 && memory != 0);
    faults::fail_reads_after(12);
    char buffer[16];
    EXPECT_EQ(_lread(file, buffer, 8), 8);
    EXPECT_EQ(mmioRead(multimedia, buffer, 4), 4);
    EXPECT_EQ(_lread(file, buffer, 1), -1);
    EXPECT_EQ(mmioRead(multimedia, buffer, 1), -1);
    EXPECT_EQ(mmioRead(memory, buffer, 16), 16);
    faults::reset();
    EXPECT_EQ(_lread(file, buffer, 8), 8);
    _lclose(file);
    mmioClose(multimedia, 0);
    mmioClose(memory, 0);
}

TEST_F(Faults, GlobalMemoryRunsOutAfterTheGivenNumberOfBlocks) {
    faults::fail_alloc_after(2);
    const HGLOBAL first = GlobalAlloc(GHND, 16), second = GlobalAlloc(GHND, 16);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_EQ(GlobalAlloc(GHND, 16), 0);
    EXPECT_EQ(GlobalAlloc(GHND, 16), 0);
    faults::reset();
    const HGLOBAL third = GlobalAlloc(GHND, 16);
    EXPECT_NE(third, 0);
    for (HGLOBAL block : {first, second, third}) GlobalFree(block);
}

TEST_F(Faults, AnOpenThatRunsOutOfMemoryFailsAndClosesItsDescriptor) {
    const std::string name = write("kept.bin", Bytes{1, 2, 3});
    const auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = descriptors();
    HFILE opened;
    int error;
    {
        NewFails no_memory(1);
        opened = _lopen(name.c_str(), OF_READ);
        error = errno;
    }
    EXPECT_EQ(opened, HFILE_ERROR);
    EXPECT_EQ(error, ENOMEM);
    EXPECT_EQ(descriptors(), before);
    const HFILE file = _lopen(name.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);
}

TEST_F(Faults, ResourceCountsFollowOpensAndCloses) {
    const auto before = faults::count_resources();
    const std::string name = write("file", Bytes(4, 0));
    const HFILE file = _lopen(name.c_str(), OF_READ);
    const HMMIO multimedia = mmioOpen(name.c_str(), nullptr, MMIO_READ);
    const HGLOBAL block = GlobalAlloc(GHND, 4);
    EXPECT_EQ(faults::count_resources(),
              (faults::resource_counts{before.files + 1, before.mmio_files + 1, before.global_blocks + 1}));
    _lclose(file);
    mmioClose(multimedia, 0);
    GlobalFree(block);
    EXPECT_EQ(faults::count_resources(), before);
}

}  // namespace
}  // namespace hl::robustness
