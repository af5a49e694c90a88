// Settings files: round trips that keep the rest of the file, and files that
// are missing or malformed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/settings.h"
#include "tests/support/scratch_dir.h"

namespace {

using hl::testing::ScratchDir;

// Points XDG_CONFIG_HOME at a scratch folder for the length of one test, so the profile functions
// read and write there and not in the user's own settings.
class Settings : public testing::Test {
protected:
    void SetUp() override {
        const char *old = std::getenv("XDG_CONFIG_HOME");
        // The value is copied at once, because the pointer from getenv may become invalid when
        // setenv changes the variable.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset is removed again, which is not the same as setting it to an
        // empty string.
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    std::filesystem::path config(const std::string &name) const { return dir_.path() / "harborlark" / name; }

    // Puts a file in place without the code under test; the parent folder is created first because
    // the stream would not make it.
    void write(const std::string &name, const std::string &text) const {
        std::filesystem::create_directories(config(name).parent_path());
        std::ofstream(config(name), std::ios::binary) << text;
    }

    std::string read(const std::string &name) const {
        std::ifstream in(config(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string value(const char *section, const char *key, const char *file = "QMSOUND.INI") const {
        char buffer[64];
        GetPrivateProfileString(section, key, "<none>", buffer, sizeof buffer, file);
        return buffer;
    }

    ScratchDir dir_;
    std::optional<std::string> saved_;
};

TEST_F(Settings, ARewriteChangesOnlyItsKeyAndKeepsComments) {
    write("QMSOUND.INI",
          "; decoder settings\r\n[Decode]\r\nnr=1\r\n# precision follows\r\nnt = 3\r\n\r\n[Other]\r\nx=y\r\n");
    EXPECT_EQ(GetPrivateProfileInt("decode", "NR", -1, "QMSOUND.INI"), 1) << "names match ignoring case";
    EXPECT_EQ(GetPrivateProfileInt("Decode", "nt", -1, "QMSOUND.INI"), 3);

    // The three writes cover a changed key, a new key in an existing section and a new section.
    ASSERT_TRUE(WritePrivateProfileString("Decode", "nr", "2", "QMSOUND.INI"));
    ASSERT_TRUE(WritePrivateProfileString("Decode", "nc", "0", "QMSOUND.INI"));
    ASSERT_TRUE(WritePrivateProfileString("New", "k", "v", "QMSOUND.INI"));
    // The untouched line keeps its spacing, "nt = 3". The new nc follows the last key of its
    // section, before the blank line, and the new section goes to the end after a blank line.
    EXPECT_EQ(
        read("QMSOUND.INI"),
        "; decoder settings\r\n[Decode]\r\nnr=2\r\n# precision follows\r\nnt = 3\r\nnc=0\r\n\r\n[Other]\r\nx=y\r\n"
        "\r\n[New]\r\nk=v\r\n");

    // A null value deletes the key; a null key, on the next line, deletes the whole section.
    ASSERT_TRUE(WritePrivateProfileString("Decode", "nt", nullptr, "QMSOUND.INI"));
    ASSERT_TRUE(WritePrivateProfileString("Other", nullptr, nullptr, "QMSOUND.INI"));
    EXPECT_EQ(value("Decode", "nt"), "<none>");
    EXPECT_EQ(value("Other", "x"), "<none>");
    EXPECT_EQ(value("Decode", "nc"), "0");
}

TEST_F(Settings, MissingAndMalformedFilesReadAsDefaults) {
    EXPECT_EQ(GetPrivateProfileInt("Decode", "nr", -1, "absent.ini"), -1);
    EXPECT_EQ(value("Decode", "nr", "absent.ini"), "<none>");
    EXPECT_FALSE(std::filesystem::exists(config("absent.ini"))) << "reading creates nothing";

    write("bad.ini", std::string("[Decode\nnr=abc\nnt=99999\nnc\n=5\n[Decode]\nnr=-2x\n\0\xff\xfe=\n", 46));
    EXPECT_EQ(GetPrivateProfileInt("Decode", "nt", -1, "bad.ini"), -1) << "does not fit 16 bits";
    EXPECT_EQ(GetPrivateProfileInt("Decode", "nr", 7, "bad.ini"), -2) << "leading digits count";
    EXPECT_EQ(GetPrivateProfileInt("Decode", "nc", 7, "bad.ini"), 7);
    // Without a section name, or without a file name on the next line, the default comes back.
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "nr", 7, "bad.ini"), 7);
    EXPECT_EQ(GetPrivateProfileInt("Decode", "nr", 7, nullptr), 7);
}

TEST_F(Settings, TextThatWouldAddLinesIsRefused) {
    // Written as it stands, this value would add a section and a key of its own. A "]" in a
    // section name or a "=" in a key would likewise read back as something else.
    EXPECT_FALSE(WritePrivateProfileString("Decode", "nr", "1\n[Evil]\nx=1", "QMSOUND.INI"));
    EXPECT_FALSE(WritePrivateProfileString("Dec]ode", "nr", "1", "QMSOUND.INI"));
    EXPECT_FALSE(WritePrivateProfileString("Decode", "n=r", "1", "QMSOUND.INI"));
    // The refusals come before anything is written, so not even an empty file appears.
    EXPECT_FALSE(std::filesystem::exists(config("QMSOUND.INI")));
}

TEST_F(Settings, APathWithASlashIsUsedAsGiven) {
    const std::string path = dir_.file("own.ini");
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "value with spaces", path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(value("S", "k", path.c_str()), "value with spaces");
    // A bare name is placed in the program's folder under the configuration directory, while ".."
    // gives an empty path and so cannot lead out of it.
    EXPECT_EQ(hl::platform::settings_file_path("QMSOUND.INI"), config("QMSOUND.INI"));
    EXPECT_TRUE(hl::platform::settings_file_path("..").empty());
}

TEST_F(Settings, StringsAreCutToTheBufferAndKeysCanBeListed) {
    write("list.ini", "[S]\na=12345\nb=2\n");
    char small[4];
    // Four bytes hold three characters and the terminator, so "12345" becomes "123". The result
    // counts the characters without the terminator.
    EXPECT_EQ(GetPrivateProfileString("S", "a", "", small, sizeof small, "list.ini"), 3u);
    EXPECT_STREQ(small, "123");
    char keys[16];
    const DWORD n = GetPrivateProfileString("S", nullptr, "", keys, sizeof keys, "list.ini");
    // A null key lists the key names, each ended by a zero, with one more zero at the end. The
    // result n is 4 for "a" and "b" with their zeros, and n + 1 takes in the closing one.
    EXPECT_EQ(std::string(keys, n + 1), std::string("a\0b\0\0", 5));
    EXPECT_EQ(GetPrivateProfileString("S", "a", "", nullptr, 10, "list.ini"), 0u);
}

}  // namespace
