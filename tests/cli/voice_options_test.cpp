// encode and decode --clean, --loudness and --loudness-target, and info --loudness, on speech
// spoken by espeak-ng and noise and tones made by sox.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/sanitized.h"
#include "tool_run.h"

namespace hl::cli::test {
namespace {

class VoiceOptions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Speech with 1.5 s of quiet after it, in white noise about 30 dB below the speech's peaks.
        ASSERT_TRUE(
            folder_->shell("espeak-ng -w said.wav 'Hello, this is a message for Anna. Call me back when you can.' && "
                           "sox said.wav -r 8000 -c 1 -b 16 speech.wav pad 0.5 1.5 && "
                           "sox -n -r 8000 -c 1 -b 16 noise.wav synth \"$(soxi -D speech.wav)\" whitenoise vol 0.03 && "
                           "sox -m speech.wav noise.wav noisy.wav && "
                           "sox -n -r 8000 -c 1 -b 16 sine.wav synth 5 sine 1000 vol 0.1"));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static Result run(const std::string &args) { return folder_->run(args); }
    static std::string path(const std::string &name) { return folder_->path(name); }
    static nlohmann::json loudness(const std::string &file) {
        const Result r = run("info --json --loudness " + file);
        EXPECT_EQ(r.status, 0) << file << ": " << r.err;
        return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    // RMS in dB of the last `seconds` but a tenth of a WAV file: the quiet after the speech.
    static double tail_level_db(const std::string &file, double seconds) {
        SF_INFO info{};
        SNDFILE *sound = sf_open(path(file).c_str(), SFM_READ, &info);
        EXPECT_NE(sound, nullptr) << file;
        if (!sound) return 0.0;
        std::vector<short> samples(static_cast<size_t>(info.frames));
        sf_readf_short(sound, samples.data(), info.frames);
        sf_close(sound);
        const size_t end = samples.size() - static_cast<size_t>(info.samplerate / 10);
        const size_t start = end - static_cast<size_t>(seconds * info.samplerate);
        double sum = 0.0;
        for (size_t i = start; i < end; ++i) sum += double(samples[i]) * samples[i];
        return 10.0 * std::log10(sum / static_cast<double>(end - start) + 1e-9);
    }
    static inline ToolFolder *folder_ = new ToolFolder;
};

TEST_F(VoiceOptions, CleanMakesTheQuietAfterNoisySpeechMuchQuieterThroughEncodeAndDecode) {
    ASSERT_EQ(run("encode -q noisy.wav plain.lbr").status, 0);
    ASSERT_EQ(run("decode -q plain.lbr plain.wav").status, 0);
    ASSERT_EQ(run("encode -q --clean noisy.wav cleaned.lbr").status, 0);
    ASSERT_EQ(run("decode -q cleaned.lbr cleaned.wav").status, 0);
    ASSERT_EQ(run("decode -q --clean plain.lbr cleaned-on-decode.wav").status, 0);
    const double plain = tail_level_db("plain.wav", 0.8);
    EXPECT_LT(tail_level_db("cleaned.wav", 0.8), plain - 10.0) << plain;
    // After the codec the noise is shaped by its bands, which the suppression takes less of.
    EXPECT_LT(tail_level_db("cleaned-on-decode.wav", 0.8), plain - 5.0) << plain;
    // Off, the output is what it always was; cleaning keeps the length.
    ASSERT_EQ(run("encode -q noisy.wav plain-again.lbr").status, 0);
    EXPECT_EQ(ToolFolder::read(path("plain.lbr")), ToolFolder::read(path("plain-again.lbr")));
    EXPECT_EQ(loudness("cleaned.wav")["frames"], loudness("plain.wav")["frames"]);
}

TEST_F(VoiceOptions, LoudnessBringsQuietAndLoudInputToTheTargetUnderTheTruePeakLimit) {
    ASSERT_TRUE(folder_->shell("sox speech.wav quiet.wav vol -20 dB && sox speech.wav loud.wav vol 6 dB"));
    for (const char *input : {"quiet.wav", "loud.wav"}) {
        // decode writes what the stage makes; through the codec the level moves a little.
        ASSERT_EQ(run(std::string("encode -q ") + input + " in.lbr").status, 0);
        for (const auto &[options, target] : {std::pair{"--loudness", -16.0}, {"--loudness-target -23", -23.0}}) {
            ASSERT_EQ(run(std::string("decode -q ") + options + " in.lbr out.wav").status, 0);
            const nlohmann::json measured = loudness("out.wav");
            EXPECT_NEAR(measured["integrated_loudness_lufs"].get<double>(), target, 0.5) << input << " " << options;
            EXPECT_LE(measured["true_peak_dbtp"].get<double>(), -1.0) << input << " " << options;

            ASSERT_EQ(run(std::string("encode -q ") + options + " " + input + " out.lbr").status, 0);
            EXPECT_NEAR(loudness("out.lbr")["integrated_loudness_lufs"].get<double>(), target, 1.5)
                << input << " " << options;
        }
    }
}

TEST_F(VoiceOptions, RecordCleanCleansTheTakeAsItIsRecorded) {
    const std::string input = "HARBORLARK_AUDIO_INPUT='" + path("noise.wav") + "'";
    ASSERT_EQ(folder_->run("record -q plain-take.wav --seconds 2", input).status, 0);
    ASSERT_EQ(folder_->run("record -q --clean clean-take.wav --seconds 2", input).status, 0);
    const double plain = tail_level_db("plain-take.wav", 0.8);
    EXPECT_LT(tail_level_db("clean-take.wav", 0.8), plain - 10.0) << plain;
    EXPECT_NE(run("record --help").out.find("--clean"), std::string::npos);
}

TEST_F(VoiceOptions, LoudnessEncodesALongInputInFlatMemory) {
    // Ten times the input: held in memory, five minutes and their gain curves would take some
    // 40 MB more than thirty seconds.
    ASSERT_TRUE(
        folder_->shell("sox -n -r 8000 -c 1 -b 16 short.wav synth 30 pinknoise vol 0.3 && "
                       "sox -n -r 8000 -c 1 -b 16 long.wav synth 300 pinknoise vol 0.3"));
    const auto peak_kb = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return usage.ru_maxrss;
    };
    ASSERT_EQ(run("encode -q --loudness short.wav short.lbr").status, 0);
    const long short_kb = peak_kb();
    ASSERT_EQ(run("encode -q --loudness long.wav long.lbr").status, 0);
    if (!hl::testing::kSanitized) {
        EXPECT_LT(peak_kb() - short_kb, 8 * 1024) << short_kb << " kB for the short input";
    }
    EXPECT_NEAR(loudness("long.lbr")["play_time_ms"].get<double>(), 300000.0, 200.0);
}

TEST_F(VoiceOptions, RecordLoudnessBringsTheTakeToTheTargetAndKeepsNoPcmAfterIt) {
    ASSERT_TRUE(folder_->shell("sox speech.wav quiet-speech.wav vol -18 dB"));
    const std::string state = path("record-state");
    const std::string env = "HARBORLARK_AUDIO_INPUT='" + path("quiet-speech.wav") + "' XDG_STATE_HOME='" + state + "'";
    struct Case {
        const char *options;
        double target;
        const char *out;
        double tolerance, peak_limit;
    };
    // Through the codec the level moves a little and the peaks overshoot, though never to full scale.
    for (const Case &c : {Case{"--loudness", -16.0, "measured.wav", 1.0, -1.0},
                          Case{"--clean --loudness-target -23", -23.0, "measured.wav", 1.0, -1.0},
                          Case{"--loudness", -16.0, "measured.lbr", 1.5, 0.0}}) {
        const Result r = folder_->run(std::string("record -q ") + c.options + " " + c.out + " --seconds 3", env);
        ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
        const nlohmann::json measured = loudness(c.out);
        EXPECT_NEAR(measured["integrated_loudness_lufs"].get<double>(), c.target, c.tolerance) << c.options << c.out;
        EXPECT_LE(measured["true_peak_dbtp"].get<double>(), c.peak_limit) << c.options << c.out;
        EXPECT_NEAR(measured["play_time_ms"].get<double>(), 3000.0, 200.0) << c.options << c.out;
        EXPECT_TRUE(std::filesystem::is_empty(state + "/harborlark/recordings")) << c.options << c.out;
    }
    const std::string help = run("record --help").out;
    EXPECT_NE(help.find("--loudness "), std::string::npos);
    EXPECT_NE(help.find("--loudness-target"), std::string::npos);
}

TEST_F(VoiceOptions, InfoMeasuresLoudnessAndRefusesWhatItCannot) {
    // A 1 kHz sine at -20 dBFS reads -23 LUFS, with a true peak of -20 dBTP.
    const nlohmann::json sine = loudness("sine.wav");
    EXPECT_NEAR(sine["integrated_loudness_lufs"].get<double>(), -23.0, 0.2);
    EXPECT_NEAR(sine["true_peak_dbtp"].get<double>(), -20.0, 0.2);
    EXPECT_NEAR(sine["loudness_range_lu"].get<double>(), 0.0, 0.2);
    const Result text = run("info --loudness sine.wav");
    EXPECT_NE(text.out.find("\nloudness:      -2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" LUFS integrated, 0.0 LU range\ntrue peak:     -"), std::string::npos) << text.out;

    const Result stream = run("info --loudness - < sine.wav");
    EXPECT_EQ(stream.status, 1);
    EXPECT_NE(stream.err.find("regular file"), std::string::npos) << stream.err;
    const Result range = run("encode --loudness-target -3 sine.wav x.lbr");
    EXPECT_EQ(range.status, 2);
    EXPECT_NE(range.err.find("--loudness-target must be a number from -70 to -5"), std::string::npos) << range.err;
    EXPECT_FALSE(std::filesystem::exists(path("x.lbr")));
    ASSERT_TRUE(
        folder_->shell("sox -n -r 22050 -c 1 -b 16 odd.wav synth 1 sine 440 && "
                       "twolame odd.wav odd.mp2 >/dev/null 2>&1"));
    const Result odd = run("decode --clean odd.mp2 odd-out.wav");
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("--clean takes 1 or 2 channels at a rate of whole hundreds"), std::string::npos) << odd.err;
    EXPECT_FALSE(std::filesystem::exists(path("odd-out.wav")));

    for (const char *command : {"encode", "decode"}) {
        const std::string help = run(std::string(command) + " --help").out;
        for (const char *option : {"--clean", "--loudness ", "--loudness-target"})
            EXPECT_NE(help.find(option), std::string::npos) << command << " " << option;
    }
    EXPECT_NE(run("info --help").out.find("--loudness"), std::string::npos);
}

}  // namespace
}  // namespace hl::cli::test
