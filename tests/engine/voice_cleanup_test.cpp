// PARAM_VOICE_CLEANUP: recordings of noisy speech (espeak-ng and sox) through the virtual input,
// with the cleanup off and on, for WAV and LBR.
#include "tests/engine/engine_fixture.h"

namespace hl::engine::testing {
namespace {

class RecorderVoiceCleanup : public EngineTest {
protected:
    static void SetUpTestSuite() {
        const std::string dir = fixture_dir().string();
        const std::string make =
            "cd '" + dir +
            "' && " HL_ESPEAK_NG " -w said.wav 'Hello, this is a message. Call me back.' && " HL_SOX
            " said.wav -r 8000 -c 1 -b 16 speech.wav pad 0.3 2 && " HL_SOX
            " -n -r 8000 -c 1 -b 16 noise.wav synth \"$(" HL_SOX " --i -D speech.wav)\" whitenoise vol 0.03 && " HL_SOX
            " -m speech.wav noise.wav noisy.wav && " HL_SOX
            " -n -r 8000 -c 1 -b 16 hiss.wav synth 4 whitenoise vol 0.1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    static std::filesystem::path fixture_dir() {
        static const std::filesystem::path dir = [] {
            std::filesystem::path d =
                std::filesystem::temp_directory_path() / ("hl-voice-cleanup-" + std::to_string(::getpid()));
            std::filesystem::create_directories(d);
            return d;
        }();
        return dir;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(fixture_dir()); }

    uint16_t recorder(uint16_t kind, int32_t limit_ms, int32_t cleanup) {
        const uint16_t r = VIRT_WAV_REC_NEW(0, 9, kind);
        EXPECT_NE(r, 0);
        set_value(r, PARAM_TIME_LIMIT, limit_ms);
        if (cleanup >= 0) {
            EXPECT_EQ(set_value(r, PARAM_VOICE_CLEANUP, cleanup), STATUS_OK);
        }
        return r;
    }
    // A whole take of `source`, as the recorder saves it.
    Bytes take(uint16_t kind, const std::string &source, int32_t limit_ms, int32_t cleanup) {
        vw::configure({});
        vw::set_input_source(vw::wav_file((fixture_dir() / source).string()));
        const uint16_t r = recorder(kind, limit_ms, cleanup);
        EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        hl::platform::advance_clock(limit_ms + 1000);
        std::string target = path("take");
        MediaLocator locator{SAVE_FILE, 0xFF, const_cast<char *>(target.c_str()), 0};
        EXPECT_EQ(VIRT_REC_SAVE_AS(r, &locator), STATUS_OK);
        VIRT_WAV_REC_DELETE(r);
        notifications();
        return read(target);
    }
    // Mean power in dB of the 16-bit samples of a WAV take from `from` to `to` seconds.
    static double level_db(const Bytes &wav, double from, double to) {
        double sum = 0.0;
        const size_t first = 44 + 2 * size_t(from * 8000), last = 44 + 2 * size_t(to * 8000);
        for (size_t at = first; at + 1 < last && at + 1 < wav.size(); at += 2) {
            const double v = static_cast<int16_t>(wav[at] | wav[at + 1] << 8);
            sum += v * v;
        }
        return 10.0 * std::log10(sum / double((last - first) / 2) + 1e-9);
    }
};

TEST_F(RecorderVoiceCleanup, IsOffByDefaultTakesZeroOrOneAndRefusesTheRest) {
    const uint16_t r = recorder(RECORDER_LBR, 1000, -1);
    EXPECT_EQ(get_value(r, PARAM_VOICE_CLEANUP), 0);
    EXPECT_EQ(set_value(r, PARAM_VOICE_CLEANUP, 1), STATUS_OK);
    EXPECT_EQ(get_value(r, PARAM_VOICE_CLEANUP), 1);
    for (int32_t bad : {2, -1, 65536})
        EXPECT_EQ(set_value(r, PARAM_VOICE_CLEANUP, bad), STATUS_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(get_value(r, PARAM_VOICE_CLEANUP), 1);
    EXPECT_EQ(set_value(r, PARAM_VOICE_CLEANUP, 0), STATUS_OK);
    EXPECT_EQ(get_value(r, PARAM_VOICE_CLEANUP), 0);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(RecorderVoiceCleanup, OffRecordsTheInputAsItComesAndOnMakesTheNoisyPausesQuieter) {
    const Bytes source = read((fixture_dir() / "noisy.wav").string());
    const auto length_ms = static_cast<int32_t>((source.size() - 44) / 16 / 10 * 10);  // whole 10 ms
    const double seconds = length_ms / 1000.0;
    const Bytes off = take(RECORDER_WAV, "noisy.wav", length_ms, 0);
    ASSERT_EQ(off.size(), 44u + size_t(length_ms) * 16);
    // Off, the data are the input's samples, byte for byte, as when the parameter is never set.
    EXPECT_TRUE(std::equal(off.begin() + 44, off.end(), source.begin() + 44));
    EXPECT_EQ(take(RECORDER_WAV, "noisy.wav", length_ms, -1), off);
    EXPECT_EQ(take(RECORDER_LBR, "noisy.wav", length_ms, 0), take(RECORDER_LBR, "noisy.wav", length_ms, -1));

    const Bytes on = take(RECORDER_WAV, "noisy.wav", length_ms, 1);
    ASSERT_EQ(on.size(), off.size());
    // The quiet after the speech: the take's last second but a tenth.
    EXPECT_LT(level_db(on, seconds - 1.1, seconds - 0.1), level_db(off, seconds - 1.1, seconds - 0.1) - 10.0);
    const Bytes lbr_on = take(RECORDER_LBR, "noisy.wav", length_ms, 1),
                lbr_off = take(RECORDER_LBR, "noisy.wav", length_ms, 0);
    EXPECT_EQ(count_lbr_frames(lbr_on), count_lbr_frames(lbr_off));
    EXPECT_NE(lbr_on, lbr_off);
}

TEST_F(RecorderVoiceCleanup, TheLevelMeterShowsTheCleanedSound) {
    for (uint16_t kind : {RECORDER_WAV, RECORDER_LBR}) {
        SCOPED_TRACE(kind);
        int32_t levels[2] = {};
        for (int32_t cleanup : {0, 1}) {
            vw::configure({});
            vw::set_input_source(vw::wav_file((fixture_dir() / "hiss.wav").string()));
            const uint16_t r = recorder(kind, 4000, cleanup);
            ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
            hl::platform::advance_clock(3000);  // the suppression has learnt the hiss
            levels[cleanup] = get_value(r, PARAM_LEVEL);
            VIRT_REC_RECORD(r, 0);
            VIRT_WAV_REC_DELETE(r);
            notifications();
        }
        EXPECT_GT(levels[0], 2000);
        EXPECT_LT(levels[1], levels[0] / 3);  // about 11 dB down once the hiss is learnt
    }
}

}  // namespace
}  // namespace hl::engine::testing
