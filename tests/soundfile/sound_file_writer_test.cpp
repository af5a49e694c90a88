/*
 * Checks which sample rates are converted, that conversion keeps the length of a sound, and how a
 * failed write is reported. The writing tests open a descriptor themselves, look the format up by
 * name, hand both to a Writer and feed it 16-bit samples, counted in frames. The descriptor stays
 * the test's to close. The finished file is read back through libsndfile, independently of the
 * Writer.
 */
#include "soundfile/sound_file_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using hl::soundfile::format_named;

// Opus codes 8, 12, 16, 24 and 48 kHz, so 32000 needs converting although it lies between two
// accepted rates. The flac row shows that 44100 is a matter of the format, not of the rate alone.
TEST(SoundFileWriter, OpusResamplesOnlyTheRatesItCannotCode) {
    const struct {
        const char *format;
        int rate;
        bool resampled;
    } cases[] = {{"opus", 8000, false}, {"opus", 24000, false}, {"opus", 48000, false}, {"opus", 6000, true},
                 {"opus", 32000, true}, {"opus", 44100, true},  {"flac", 44100, false}};
    for (const auto &c : cases)
        EXPECT_EQ(hl::soundfile::needs_resampling(*format_named(c.format), c.rate), c.resampled) << c.format << c.rate;
}

// Fed in uneven pieces, the resampled file keeps the whole sound: the resampler's tail is
// drained when the file is finished.
TEST(SoundFileWriter, ResampledOpusKeepsItsLength) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array.
    char path[] = "/tmp/soundfile_test_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    constexpr int kRate = 44100, kChannels = 2, kFrames = kRate;
    std::vector<int16_t> tone(kFrames * kChannels);
    for (int i = 0; i < kFrames; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate));

    hl::soundfile::Writer writer;
    ASSERT_EQ(writer.open(fd, *format_named("opus"), kRate, kChannels), hl::soundfile::OpenResult::ok);
    EXPECT_TRUE(writer.resampling());
    EXPECT_EQ(writer.rate(), 48000);
    for (int at = 0; at < kFrames;) {
        // 777 does not divide 44100: 56 pieces are full and the last has 588 frames. `at` and `n`
        // count frames, hence the factor kChannels on the pointer.
        const int n = std::min(777, kFrames - at);
        ASSERT_TRUE(writer.write(tone.data() + at * kChannels, static_cast<size_t>(n))) << writer.error();
        at += n;
    }
    ASSERT_TRUE(writer.finish()) << writer.error();
    ::close(fd);

    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_close(file);
    ::unlink(path);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, kChannels);
    // One second in, 44100 frames, must be one second out, 48000 frames, give or take 10.
    EXPECT_NEAR(static_cast<double>(info.frames), 48000.0, 10.0);
}

// A full disk is told as such, and nothing of libsndfile's own lands on stdout.
TEST(SoundFileWriter, AFailedWriteSaysWhy) {
    // Linux lets this device be opened for writing, but writes to it fail with ENOSPC.
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<int16_t> tone(8000, 1000);
    testing::internal::CaptureStdout();
    hl::soundfile::Writer writer;
    ASSERT_EQ(writer.open(fd, *format_named("ogg"), 8000, 1), hl::soundfile::OpenResult::ok);
    bool written = true;
    // Encoded data may be buffered, so the error can surface some calls late; up to 20 seconds of
    // sound are offered, stopping at the first failure.
    for (int i = 0; i < 20 && written; ++i) written = writer.write(tone.data(), tone.size());
    EXPECT_FALSE(written);
    EXPECT_EQ(writer.error(), std::strerror(ENOSPC));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ::close(fd);
}

}  // namespace
