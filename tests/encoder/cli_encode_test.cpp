// harborlark encode: the file it writes and how it fails.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/encoder/encoder_fixture.h"

namespace hl::lbrenc::test {
namespace {

namespace fs = std::filesystem;

class EncodeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("hl-encode-cli-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Exit status of the tool with the given arguments.
    static int run(const std::string &arguments) {
        std::string command = std::string(HL_BUILD_DIR) + "/cli/harborlark encode " + arguments + " 2>/dev/null >/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string write_wav(const std::string &name, int rate, int channels, const std::vector<int16_t> &mono) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(path(name).c_str(), SFM_WRITE, &info);
        std::vector<int16_t> interleaved;
        for (int16_t v : mono)
            for (int c = 0; c < channels; ++c) interleaved.push_back(v);
        sf_writef_short(file, interleaved.data(), static_cast<sf_count_t>(mono.size()));
        sf_close(file);
        return path(name);
    }

    fs::path dir_;
};

TEST_F(EncodeCommand, WritesTheRecordersLayout) {
    struct Case {
        int rate, channels, kbps;
    };
    for (Case c : {Case{8000, 1, 8}, Case{16000, 2, 16}}) {
        std::string in = write_wav("in.wav", c.rate, c.channels, sine(c.rate, 440, 12000));  // one second
        std::string out = path("out.lbr");
        ASSERT_EQ(run(in + " " + out + " --kbps " + std::to_string(c.kbps)), 0);
        auto bytes = read_all(out);
        ASSERT_GT(bytes.size(), 32u);
        const uint8_t header[32] = {32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q', 'U', 'O', 'R', 2, 0, 1, 0, 0x40, 0x1F, 0, 0,
                                    static_cast<uint8_t>(6 * c.kbps), 0, 0, 0};
        EXPECT_TRUE(std::equal(header, header + 32, bytes.begin())) << c.rate;
        // frames back to back up to the end, enough for one second and the codec's delay
        size_t frames = 0, at = 32;
        while (at < bytes.size()) {
            ASSERT_GE(bytes[at], 9) << "frame " << frames;
            at += bytes[at];
            ++frames;
        }
        EXPECT_EQ(at, bytes.size());
        EXPECT_EQ(frames, (8000u + 577 + 383) / 384) << c.rate;
    }
}

TEST_F(EncodeCommand, FailsClearlyOnBadInput) {
    std::string in = write_wav("in.wav", 8000, 1, sine(800, 440, 1000));
    EXPECT_EQ(run(in + " " + path("a.lbr") + " --kbps 11"), 2);
    EXPECT_EQ(run(in + " " + path("a.lbr") + " --sf-spread 40"), 2);
    EXPECT_EQ(run(path("missing.wav") + " " + path("a.lbr")), 2);
    std::ofstream(path("junk.wav")) << "not a sound";
    EXPECT_EQ(run(path("junk.wav") + " " + path("b.lbr")), 1);
    EXPECT_FALSE(fs::exists(path("b.lbr")));
    EXPECT_EQ(run(in + " " + path("no/such/dir.lbr")), 1);
}

}  // namespace
}  // namespace hl::lbrenc::test
