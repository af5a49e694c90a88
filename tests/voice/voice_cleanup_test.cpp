#include "voice/voice_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/voice/speech_fixture.h"

namespace hl::voice {
namespace {

using namespace test;

TEST(VoiceCleanup, MakesThePausesOfNoisySpeechMuchQuieterAndKeepsTheSpeech) {
    const std::vector<int16_t> clean = speech();
    ASSERT_GT(clean.size(), std::size_t{kRate * 3});
    const std::vector<int16_t> noisy = with_noise(clean, 300.0);  // about 10 dB SNR in speech
    const std::vector<int16_t> cleaned = *clean_voice(noisy, kRate, 1);
    ASSERT_EQ(cleaned.size(), noisy.size());

    const double pauses_before = level_db(noisy, clean, true);
    const double pauses_after = level_db(cleaned, clean, true);
    EXPECT_LT(pauses_after, pauses_before - 12.0) << pauses_before << " dB -> " << pauses_after << " dB";
    // Speech stays: its level within a few dB of the noisy input's (the gain control may raise it).
    EXPECT_GT(level_db(cleaned, clean, false), level_db(noisy, clean, false) - 6.0);
}

// The level (dB) below which `fraction` of the frames lie where `reference` speaks.
double speech_level_db(const std::vector<int16_t> &samples, const std::vector<int16_t> &reference, double fraction) {
    std::vector<double> levels;
    for (std::size_t f = 0; (f + 1) * kFrame <= reference.size(); ++f)
        if (frame_power(reference, f) > 300.0 * 300.0)
            levels.push_back(10.0 * std::log10(std::max(frame_power(samples, f), 1e-9)));
    std::sort(levels.begin(), levels.end());
    return levels.at(static_cast<std::size_t>(fraction * static_cast<double>(levels.size() - 1)));
}

TEST(VoiceCleanup, LeavesTheLevelOfCleanRecordedSpeechAlone) {
    // Evening the level is left to the loudness stage, which hears the whole take: the cleanup
    // lifts neither a quiet take nor a normal one. Its loud syllables tell, since the suppressor
    // rightly takes the room noise and breath of the quiet frames.
    const std::vector<int16_t> reader = speech(HL_VOICE_READER_RAW);
    ASSERT_GT(reader.size(), std::size_t{kRate * 5});
    for (double gain_db : {-20.0, 0.0}) {
        const std::vector<int16_t> in = scaled(reader, gain_db);
        const std::vector<int16_t> out = *clean_voice(in, kRate, 1);
        EXPECT_NEAR(speech_level_db(out, reader, 0.95), speech_level_db(in, reader, 0.95), 1.0) << gain_db << " dB";
    }
}

TEST(VoiceCleanup, GivesBackAsManySamplesAsItTakesInAnyPieces) {
    const std::vector<int16_t> clean = speech();
    const std::vector<int16_t> whole = *clean_voice(clean, kRate, 1);
    VoiceCleanup cleanup(kRate, 1);
    ASSERT_TRUE(cleanup.ok());
    std::vector<int16_t> pieces;
    for (std::size_t at = 0; at < clean.size();) {
        const std::size_t count = std::min<std::size_t>(clean.size() - at, 1 + at % 173);
        cleanup.process(std::span(clean).subspan(at, count), pieces);
        EXPECT_LE(pieces.size(), at + count);
        at += count;
    }
    cleanup.finish(pieces);
    EXPECT_EQ(pieces, whole);
}

TEST(VoiceCleanup, TakesRatesOfWholeBlocksAndOneOrTwoChannels) {
    struct Case {
        int rate, channels;
        bool ok;
    } cases[] = {{8000, 1, true},   {16000, 2, true}, {44100, 1, true}, {48000, 2, true},
                 {22050, 1, false}, {4000, 1, false}, {8000, 0, false}, {8000, 3, false}};
    for (const Case &c : cases) {
        VoiceCleanup cleanup(c.rate, c.channels);
        EXPECT_EQ(cleanup.ok(), c.ok) << c.rate << " Hz, " << c.channels << " channels";
        if (!c.ok) continue;
        std::vector<int16_t> in(static_cast<std::size_t>(c.rate / 10 * c.channels) + 7, 1000), out;
        cleanup.process(in, out);
        cleanup.finish(out);
        EXPECT_EQ(out.size(), in.size());
    }
    EXPECT_FALSE(clean_voice(std::vector<int16_t>(100), 22050, 1));
}

}  // namespace
}  // namespace hl::voice
