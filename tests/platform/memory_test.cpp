// Global memory blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/memory.h"

namespace {

// Checks the contract of the global memory calls: blocks start zeroed and stay in place, a handle
// and its pointer lead to each other, and a freed handle gives failure results instead of reaching
// its old block.
TEST(GlobalMemory, BlocksAreZeroFilledWhateverTheFlags) {
    for (UINT flags : {UINT{GMEM_FIXED}, UINT{GMEM_MOVEABLE | GMEM_SHARE}, UINT{GHND}}) {
        const HGLOBAL h = GlobalAlloc(flags, 7680);
        ASSERT_NE(h, 0);
        auto *p = static_cast<unsigned char *>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + 7680, [](unsigned char b) { return b == 0; }));
        // Leaves the block dirty, so that memory reused in the next round would fail the zero
        // check if it were not cleared.
        std::fill(p, p + 7680, 0xAB);
        EXPECT_EQ(GlobalSize(h), 7680u);
        EXPECT_EQ(GlobalHandle(p), h);
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), 0);
    }
}

TEST(GlobalMemory, LocksAreCountedAndFreedHandlesAreDead) {
    const HGLOBAL h = GlobalAlloc(GHND, 16);
    void *first = GlobalLock(h);
    EXPECT_EQ(GlobalLock(h), first) << "blocks never move";
    // Two locks are held: the first unlock leaves one and returns true, the second leaves none and
    // returns false.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalPageLock(h), 1);
    EXPECT_EQ(GlobalPageUnlock(h), 0);
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    // GlobalFree returns 0 on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalHandle(first), 0);
    EXPECT_EQ(GlobalLock(0), nullptr);
    EXPECT_EQ(GlobalAlloc(GHND, 0xFFFFFFFF), 0) << "out of memory is a result";
}

TEST(GlobalMemory, TheModuleMemoryWalkFindsNothing) {
    GLOBALENTRY entry{};
    entry.dwSize = sizeof entry;
    EXPECT_FALSE(GlobalFirst(&entry, GLOBAL_ALL));
    EXPECT_FALSE(GlobalNext(&entry, GLOBAL_ALL));
    MODULEENTRY module{};
    EXPECT_EQ(ModuleFindHandle(&module, 0), 0);
}

}  // namespace
