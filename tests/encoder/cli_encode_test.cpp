// harborlark encode: the file it writes and how it fails; the codec objects against the tool.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"
#include "encoder/lbr_encoder.h"
#include "tests/encoder/encoder_fixture.h"
#include "tests/support/scratch_dir.h"

// Defined in a C source, so it needs C linkage here. It returns 0 on success, 1 when the decoder
// does not consume exactly the encoded length, and the encoder's error value when creation fails.
extern "C" int hl_c_host_round_trip(const char *data_dir);

namespace hl::lbrenc::test {
namespace {

namespace fs = std::filesystem;

class EncodeCommand : public ::testing::Test {
protected:
    std::string path(const std::string &name) const { return dir_.file(name); }

    // Exit status of the tool's `command` with the given arguments.
    static int run(const std::string &arguments, const std::string &command_name = "encode") {
        // The string goes through the shell unquoted, so a space inside a path would split it into
        // two arguments.
        std::string command =
            std::string(HL_BUILD_DIR) + "/cli/harborlark " + command_name + " " + arguments + " 2>/dev/null >/dev/null";
        int status = std::system(command.c_str());
        // A command that did not exit normally gives -1, which matches none of the statuses the
        // tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Writes 16-bit PCM with the mono signal copied to each channel, and returns the full path.
    // With two channels, samples 5, 7 are stored as 5, 5, 7, 7.
    std::string write_wav(const std::string &name, int rate, int channels, const std::vector<int16_t> &mono) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(path(name).c_str(), SFM_WRITE, &info);
        std::vector<int16_t> interleaved;
        for (int16_t v : mono)
            for (int c = 0; c < channels; ++c) interleaved.push_back(v);
        // The count is in frames, not single values, so it is the mono length whatever the channel
        // count.
        sf_writef_short(file, interleaved.data(), static_cast<sf_count_t>(mono.size()));
        sf_close(file);
        return path(name);
    }

    hl::testing::ScratchDir dir_{"hl-encode-cli"};
};

TEST_F(EncodeCommand, WritesTheRecordersLayout) {
    struct Case {
        int rate, channels, kbps;
    };
    // The second case feeds 16 kHz stereo, yet the expected header differs only in the byte
    // derived from the bit rate, and the expected frame count is the same.
    for (Case c : {Case{8000, 1, 8}, Case{16000, 2, 16}}) {
        std::string in = write_wav("in.wav", c.rate, c.channels, sine(c.rate, 440, 12000));  // one second
        std::string out = path("out.lbr");
        ASSERT_EQ(run(in + " " + out + " --kbps " + std::to_string(c.kbps)), 0);
        auto bytes = read_file(out);
        ASSERT_GT(bytes.size(), 32u);
        // The entry 6 * kbps equals the bytes in 384 samples at 8 kHz: 48 ms at 8 kbps is 384
        // bits, or 48 bytes, and 16 kbps gives 96.
        const uint8_t header[32] = {32,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    'Q',
                                    'U',
                                    'O',
                                    'R',
                                    2,
                                    0,
                                    1,
                                    0,
                                    0x40,
                                    0x1F,
                                    0,
                                    0,
                                    static_cast<uint8_t>(6 * c.kbps),
                                    0,
                                    0,
                                    0};
        EXPECT_TRUE(std::equal(header, header + 32, bytes.begin())) << c.rate;
        // frames back to back up to the end, enough for one second and the codec's delay
        size_t frames = 0, at = 32;
        while (at < bytes.size()) {
            // A frame's first byte is its whole length, itself included. The assertion also keeps
            // the walk moving, since a zero length would loop forever.
            ASSERT_GE(bytes[at], 9) << "frame " << frames;
            at += bytes[at];
            ++frames;
        }
        // A last frame cut short would carry the position past the end and fail here.
        EXPECT_EQ(at, bytes.size());
        // Rounds up to whole frames: 8000 + 577 = 8577 samples need 23 frames of 384.
        EXPECT_EQ(frames, (8000u + 577 + 383) / 384) << c.rate;
    }
}

// The encoder and decoder objects give what the tool gives: its file from the header block and
// frames coded one at a time, its decode from a fresh decoder fed the file's frames.
TEST_F(EncodeCommand, ObjectsGiveTheToolsEncodeAndDecode) {
    // The odd length leaves the last frame partly filled, so padding is compared too.
    auto pcm = sine(8000 + 123, 350, 9000);
    auto hiss = noise(pcm.size(), 1500, 9);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(pcm[i] + hiss[i]);
    std::string in = write_wav("in.wav", 8000, 1, pcm);
    ASSERT_EQ(run(in + " " + path("tool.lbr") + " --kbps 14 --sf-spread 18"), 0);
    const std::vector<uint8_t> tool = read_file(path("tool.lbr"));

    int error = 1;
    // Bit rate and spread must repeat the tool's options above, or the byte comparison fails.
    LbrEncoder *encoder = lbr_encoder_create(14, 18, data_dir().c_str(), &error);
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<uint8_t> bytes(LBR_HEADER_BYTES);
    lbr_file_header(bytes.data(), 14);
    const size_t frames = (pcm.size() + 577 + LBR_FRAME_SAMPLES - 1) / LBR_FRAME_SAMPLES;
    // Zeros fill the signal to whole frames, because each encode call reads a full one. Here 8123
    // + 577 = 8700 samples round up to 23 frames, or 8832 samples.
    pcm.resize(frames * LBR_FRAME_SAMPLES, 0);
    uint8_t frame[LBR_MAX_FRAME_BYTES + LBR_TRAILER_BYTES];
    for (size_t f = 0; f < frames; ++f) {
        size_t n = lbr_encoder_encode(encoder, pcm.data() + f * LBR_FRAME_SAMPLES, 1, frame, sizeof frame, 0);
        bytes.insert(bytes.end(), frame, frame + n);
    }
    lbr_encoder_destroy(encoder);
    EXPECT_EQ(bytes, tool);

    ASSERT_EQ(run(path("tool.lbr") + " " + path("tool.wav"), "decode"), 0);
    SF_INFO info{};
    SNDFILE *wav = sf_open(path("tool.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    // Holds one value per frame, which is enough only for a mono WAV.
    std::vector<int16_t> expected(static_cast<size_t>(info.frames));
    sf_readf_short(wav, expected.data(), info.frames);
    sf_close(wav);

    LbrFileInfo file{};
    ASSERT_EQ(lbr_file_probe(tool.data(), tool.size(), &file), 1);
    EXPECT_EQ(file.frames_offset, 32u);
    EXPECT_EQ(file.bit_rate, 14000u);
    LbrDecoder *decoder = lbr_decoder_create();
    std::vector<int16_t> decoded;
    int16_t out[LBR_FRAME_SAMPLES];
    for (size_t at = file.frames_offset; at < tool.size();) {
        size_t used = lbr_decoder_decode(decoder, tool.data() + at, tool.size() - at, out);
        // Zero bytes used would leave the position unchanged and the loop endless, so the test
        // stops there.
        ASSERT_GT(used, 0u) << at;
        decoded.insert(decoded.end(), out, out + LBR_FRAME_SAMPLES);
        at += used;
    }
    lbr_decoder_destroy(decoder);
    // Lengths are compared as well, so the tool's WAV must hold every decoded frame whole, with
    // neither the delay nor the padding trimmed.
    EXPECT_EQ(decoded, expected);
}

TEST(CodecHeaders, ServeACHost) { EXPECT_EQ(hl_c_host_round_trip(data_dir().c_str()), 0); }

// Status 2 is expected for rejected option values and a missing input file, status 1 for input
// that is not audio and for an output that cannot be created.
TEST_F(EncodeCommand, FailsClearlyOnBadInput) {
    std::string in = write_wav("in.wav", 8000, 1, sine(800, 440, 1000));
    EXPECT_EQ(run(in + " " + path("a.lbr") + " --kbps 11"), 2);
    EXPECT_EQ(run(in + " " + path("a.lbr") + " --sf-spread 40"), 2);
    EXPECT_EQ(run(path("missing.wav") + " " + path("a.lbr")), 2);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(path("junk.wav")) << "not a sound";
    EXPECT_EQ(run(path("junk.wav") + " " + path("b.lbr")), 1);
    // Uses an output name that no earlier run was given, so an existing file could only come from
    // the failed run.
    EXPECT_FALSE(fs::exists(path("b.lbr")));
    // The input is valid here, leaving the absent output directory as the cause of failure.
    EXPECT_EQ(run(in + " " + path("no/such/dir.lbr")), 1);
}

}  // namespace
}  // namespace hl::lbrenc::test
