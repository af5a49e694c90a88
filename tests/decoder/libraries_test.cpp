// Both decoder libraries in one process: each namespaced entry reaches its
// own library although the two export the same C names.
#include "decoder/qsadlbr.h"
#include "decoder/qsadmpg.h"
#include "platform/devices/virtual_wave.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class DecoderLibrariesTest : public ::testing::Test {
protected:
    // Every library probes the devices on its first call: give it one.
    static void SetUpTestSuite() { hl::devices::virtual_wave::configure({}); }
};

std::vector<uint8_t> lbr_header() {
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 32;
    // Format number 2 at byte 4, the rate 0x1F40 = 8000 at bytes 8 and 9, and a frame length of 48
    // at byte 12, with the low byte first.
    const uint8_t block[16] = {'Q', 'U', 'O', 'R', 2, 0, 1, 0, 0x40, 0x1F, 0, 0, 48, 0, 0, 0};
    std::copy(std::begin(block), std::end(block), bytes.begin() + 16);
    return bytes;
}

TEST_F(DecoderLibrariesTest, EachEntryLandsInItsOwnLibrary) {
    const DecodeSettings settings{1, 2, 0};
    PcmWaveFormat format{};
    std::vector<uint8_t> lbr = lbr_header();
    // An MPEG-1 Layer II header for 44100 Hz stereo. Reduction 1 halves the rate to 22050 Hz and
    // the 1152 samples per channel to 576, so a frame takes 576 * 2 * 2 = 2304 bytes.
    std::vector<uint8_t> mpeg = {0xFF, 0xFD, 0xB0, 0x00};
    EXPECT_EQ(qsadlbr::PREPSYNCSOUND(lbr.data(), 32, &format, settings), 768);
    EXPECT_EQ(+format.samples_per_sec, 8000u);
    EXPECT_EQ(qsadmpg::PREPSYNCSOUND(mpeg.data(), 4, &format, settings), 576 * 2 * 2);
    EXPECT_EQ(+format.samples_per_sec, 22050u);
    // Built anew because PREPSYNCSOUND gets a writable buffer; the next check shouldn't depend on
    // what the first call left in it.
    lbr = lbr_header();
    EXPECT_EQ(qsadmpg::PREPSYNCSOUND(lbr.data(), 32, &format, settings), DECODE_HEADER_NOT_RECOGNISED);
    EXPECT_EQ(qsadlbr::PREPSYNCSOUND(mpeg.data(), 4, &format, settings), DECODE_HEADER_NOT_RECOGNISED);

    // The LBR library still has its LBR stream: an empty frame decodes.
    const uint8_t empty[1] = {1};
    // Room for 1152 stereo samples of 16 bits, more than either library needs with these settings.
    uint8_t pcm[4608];
    int32_t report = 0;
    EXPECT_EQ(qsadlbr::DECODEANAUDIOFRAME(&report, empty, pcm), 1);
    EXPECT_EQ(report, 768 << 16 | 1);
    // The same bytes are no frame to the MPEG library. The report still held the LBR result, so
    // the 0 expected next shows that a failed call overwrites it.
    EXPECT_EQ(qsadmpg::DECODEANAUDIOFRAME(&report, empty, pcm), 0);
    EXPECT_EQ(report, 0);
}

// A decoder of one's own is prepared as the library's one stream is: the same results, output
// formats and rewritten headers, with the same settings fitted to the same probed device.
TEST_F(DecoderLibrariesTest, OwnDecodersArePreparedAsTheStreamEntriesPrepare) {
    std::vector<uint8_t> tag_first = lbr_header();
    std::copy(tag_first.begin() + 16, tag_first.end(), tag_first.begin());
    const std::vector<std::vector<uint8_t>> headers = {lbr_header(),
                                                       tag_first,
                                                       {' ', 0, 0, 0},
                                                       std::vector<uint8_t>(32, 0x55),
                                                       {0xFF, 0xFD, 0xB0, 0x00},
                                                       {0xFF, 0xFD, 0xB4, 0x00},
                                                       {0xFF, 0xFD, 0xB0, 0xC0},
                                                       {0xFF, 0xF5, 0xB0, 0x00},
                                                       {0xFF, 0xFF, 0xB0, 0x00},
                                                       {0xFF, 0xFD, 0xF0, 0x00}};
    const std::vector<DecodeSettings> settings = {{1, 2, 0}, {0, 0, 0}, {2, 3, 3}, {9, -1, 7}};
    struct Prepared {
        int16_t result;
        PcmWaveFormat format;
        std::vector<uint8_t> header;
    };
    for (const bool mpeg : {false, true}) {
        for (const std::vector<uint8_t> &header : headers) {
            for (const DecodeSettings &s : settings) {
                Prepared library{0, {}, header}, own{0, {}, header};
                const auto length = static_cast<int16_t>(header.size());
                if (mpeg) {
                    library.result = qsadmpg::PREPSYNCSOUND(library.header.data(), length, &library.format, s);
                    qsadmpg::StreamDecoderPtr decoder(qsadmpg::stream_decoder_create());
                    own.result =
                        qsadmpg::stream_decoder_prepare(decoder.get(), own.header.data(), length, &own.format, s);
                } else {
                    library.result = qsadlbr::PREPSYNCSOUND(library.header.data(), length, &library.format, s);
                    qsadlbr::StreamDecoderPtr decoder(qsadlbr::stream_decoder_create());
                    own.result =
                        qsadlbr::stream_decoder_prepare(decoder.get(), own.header.data(), length, &own.format, s);
                }
                SCOPED_TRACE(testing::Message()
                             << (mpeg ? "qsadmpg " : "qsadlbr ") << int(header[0]) << ' ' << int(header[2])
                             << " settings " << s.reduction << s.precision << s.mode);
                EXPECT_EQ(own.result, library.result);
                EXPECT_EQ(std::memcmp(&own.format, &library.format, sizeof own.format), 0);
                EXPECT_EQ(own.header, library.header);
            }
        }
    }
    PcmWaveFormat format{};
    std::vector<uint8_t> header = lbr_header();
    EXPECT_EQ(qsadlbr::stream_decoder_prepare(nullptr, header.data(), 32, &format, {1, 2, 0}), DECODE_SETUP_FAILED);
    int32_t report = 5;
    uint8_t pcm[768];
    EXPECT_EQ(qsadlbr::stream_decoder_decode(nullptr, &report, header.data(), pcm), 0);
    EXPECT_EQ(report, 0);
    qsadmpg::stream_decoder_destroy(nullptr);
}

TEST_F(DecoderLibrariesTest, SoundCapsDescribeTheProbedDevice) {
    SoundCaps caps{};
    EXPECT_EQ(qsadlbr::GETSOUNDCAPS(&caps), 16);
    EXPECT_EQ(caps.channels, 2);
    EXPECT_EQ(caps.max_stereo_rate, 44100);
    EXPECT_EQ(caps.bits_per_sample, 16);
    EXPECT_EQ(qsadlbr::WEP(0), 1);
}

TEST_F(DecoderLibrariesTest, SettingsFileGetsItsDefaultsWrittenBack) {
    const hl::testing::ScratchDir dir("hl-qmsound");
    // The settings file exists but is empty, so each value has to come from the defaults.
    const std::filesystem::path path = dir.path() / "qmsound.ini";
    { std::ofstream(path).flush(); }
    // Starts from values that are not among the expected ones, which shows that the call fills in
    // all three fields.
    DecodeSettings settings{-5, -5, -5};
    qsadmpg::GETDECODEINISETTINGS(path.c_str(), &settings);
    EXPECT_EQ(settings.reduction, 2);
    EXPECT_EQ(settings.precision, 3);
    EXPECT_EQ(settings.mode, 0);
    // Read back from disk, because the defaults must reach the file as well as the struct.
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("[Decode]"), std::string::npos);
    for (const char *line : {"nr=2", "nt=3", "nc=0"}) EXPECT_NE(text.find(line), std::string::npos) << line;

    // A value in range is kept, one out of range replaced.
    { std::ofstream(path) << "[Decode]\nnr=1\nnt=7\nnc=3\n"; }
    // Read through the other library this time. nr=1 and nc=3 are kept, while nt=7 is out of range
    // and becomes 3, the default seen above.
    qsadlbr::GETDECODEINISETTINGS(path.c_str(), &settings);
    EXPECT_EQ(settings.reduction, 1);
    EXPECT_EQ(settings.precision, 3);
    EXPECT_EQ(settings.mode, 3);
}

}  // namespace
