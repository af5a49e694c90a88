/*
 * Checks entry by entry that the sizes, offsets and constants evaluated by the C translation unit
 * equal those C++ computes from the same macro lists, which give both sides the same order and
 * length.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "tests/platform/c_view.h"

TEST(CView, HasTheLayoutsAndConstantsOfTheCppView) {
    struct Entry {
        const char *what;
        long long cpp;
    };
#define HL_AS_ENTRY(expression) Entry{#expression, static_cast<long long>(expression)},
    const Entry layout[] = {HL_C_VIEW_LAYOUT(HL_AS_ENTRY)};
    const Entry values[] = {HL_C_VIEW_VALUES(HL_AS_ENTRY)};
#undef HL_AS_ENTRY
    for (std::size_t i = 0; i < std::size(layout); ++i)
        EXPECT_EQ(static_cast<long long>(c_view_layout[i]), layout[i].cpp) << layout[i].what;
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(c_view_values[i], values[i].cpp) << values[i].what;
}
