/*
 * Checks the texts status_text gives for status codes: exact wording for some, an empty string for
 * STATUS_FAILED, and null for codes without a text.
 */
#include "common/records.h"
#include "common/status_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(StatusText, QuotesEachCodeAndHasNoneForUnusedCodes) {
    EXPECT_STREQ(hl::status_text(STATUS_OK), "Operation Completed Successfully");
    EXPECT_STREQ(hl::status_text(STATUS_FAILED), "");
    EXPECT_STREQ(hl::status_text(STATUS_SOUND_CARD_FAILED), "The Sound Card Could'nt be Opened for Recording/Playing");
    EXPECT_STREQ(hl::status_text(STATUS_READ_ONLY_PARAMETER), "Parameter Type is Read-Only. Can't use set_parameter");
    EXPECT_EQ(hl::status_text(3), nullptr);
    EXPECT_EQ(hl::status_text(22), nullptr);
    EXPECT_EQ(hl::status_text(STATUS_NO_OBJECT), nullptr);
    for (uint16_t code : {0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}) {
        // The assertion ends the test on null, because building a std::string from a null pointer
        // on the next line would be undefined.
        ASSERT_NE(hl::status_text(code), nullptr) << code;
        EXPECT_FALSE(std::string(hl::status_text(code)).empty()) << code;
    }
}
