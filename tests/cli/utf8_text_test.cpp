// Text from files and devices made printable: valid UTF-8 kept, any other byte read as Latin-1.
#include <gtest/gtest.h>

#include <string>

#include "cli/messages.h"

namespace hl::cli {
namespace {

TEST(Utf8Text, KeepsUtf8AndReadsEverythingElseAsLatin1) {
    struct Case {
        std::string bytes, text;
    };
    for (const Case &c : {
             Case{"plain ASCII", "plain ASCII"},
             Case{"Gr\xc3\xbc\xc3\x9f"
                  "e \xe2\x82\xac \xf0\x9f\x8e\xb5",
                  "Gr\xc3\xbc\xc3\x9f"
                  "e \xe2\x82\xac \xf0\x9f\x8e\xb5"},
             Case{"\xa9 J\xfcrgen", "\xc2\xa9 J\xc3\xbcrgen"},              // Latin-1
             Case{"caf\xc3", "caf\xc3\x83"},                                // a sequence cut at the end
             Case{"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // overlong form
             Case{"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},              // UTF-16 surrogate
             Case{"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // past U+10FFFF
             Case{"\xe2\x82"
                  "A",
                  "\xc3\xa2\xc2\x82"
                  "A"},  // a continuation byte missing
         }) {
        EXPECT_EQ(utf8_text(c.bytes), c.text) << c.bytes;
    }
}

TEST(TerminalText, ShowsControlCharactersAsQuestionMarks) {
    struct Case {
        std::string bytes, text;
    };
    for (const Case &c : {
             Case{"Caf\xe9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},  // as utf8_text
             Case{"\x1b]0;title\x07name", "?]0;title?name"},            // retitles the window
             Case{"\x1b[2J\rcleared\n", "?[2J?cleared?"},               // clears the screen
             Case{"del\x7f c1\x9b"
                  "1m \xc2\x85",
                  "del? c1?1m ?"},  // DEL, C1 as Latin-1 and as UTF-8
         }) {
        EXPECT_EQ(terminal_text(c.bytes), c.text) << c.bytes;
    }
    EXPECT_EQ(terminal_text("line\n", true), "line\n");
}

}  // namespace
}  // namespace hl::cli
