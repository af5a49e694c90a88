#include "tests/engine/engine_fixture.h"

namespace hl::engine::testing {
namespace {

class Parameters : public EngineTest {
protected:
    // The base class is set up first and torn down last, so the recorder lives entirely within the
    // virtual device environment.
    void SetUp() override {
        EngineTest::SetUp();
        lbr_ = VIRT_WAV_REC_NEW(0, 5, RECORDER_LBR);
        ASSERT_NE(lbr_, 0);
    }
    void TearDown() override {
        VIRT_WAV_REC_DELETE(lbr_);
        EngineTest::TearDown();
    }
    // The answer comes back through the pointer in the parameter block, not through its value
    // field, so the struct must outlive the call.
    LbrCoding coding() {
        LbrCoding c{};
        RecorderParameter p{};
        p.type = PARAM_LBR_CODING;
        p.pointer = &c;
        EXPECT_EQ(VIRT_REC_GET_PARAM(lbr_, &p), STATUS_OK);
        return c;
    }
    // Hands the status back unchecked, because the tests use it for refused pairs as well as
    // accepted ones.
    uint16_t set_coding(uint16_t kbps, uint16_t spread) {
        LbrCoding c{kbps, spread};
        RecorderParameter p{};
        p.type = PARAM_LBR_CODING;
        p.pointer = &c;
        return VIRT_REC_SET_PARAM(lbr_, &p);
    }
    uint16_t lbr_ = 0;
};

TEST_F(Parameters, NewLbrRecorderDefaults) {
    EXPECT_EQ(coding().kbps, 8);
    EXPECT_EQ(coding().sf_spread, 21);
    EXPECT_EQ(get_value(lbr_, PARAM_TIME_LIMIT), 10000);
    uint16_t status = 0;
    // The state query answers through its status, so the returned value is ignored.
    get_value(lbr_, PARAM_STATE, &status);
    EXPECT_EQ(status, STATUS_IDLE);
    SoundFormat format{};
    RecorderParameter p{};
    p.type = PARAM_FORMAT;
    p.pointer = &format;
    ASSERT_EQ(VIRT_REC_GET_PARAM(lbr_, &p), STATUS_OK);
    EXPECT_EQ(format.bits_per_sample, 16);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samples_per_sec, 8000u);
}

TEST_F(Parameters, QualitySetsRateAndSpread) {
    struct Case {
        int32_t quality;
        uint16_t status, kbps;
    };
    // The order matters: the two refused qualities follow quality 2, so 9 kbit/s must still be
    // there after them. The spread is 31 in each row, replacing the default of 21.
    for (Case c : {Case{3, STATUS_OK, 12}, Case{1, STATUS_OK, 8}, Case{4, STATUS_OK, 16}, Case{2, STATUS_OK, 9},
                   Case{5, STATUS_INVALID_PARAMETER_TYPE, 9}, Case{0, STATUS_INVALID_PARAMETER_TYPE, 9}}) {
        EXPECT_EQ(set_value(lbr_, PARAM_QUALITY, c.quality), c.status) << c.quality;
        EXPECT_EQ(coding().kbps, c.kbps) << c.quality;
        EXPECT_EQ(coding().sf_spread, 31) << c.quality;
    }
}

TEST_F(Parameters, LbrCodingAcceptsOnlyListedValues) {
    EXPECT_EQ(set_coding(10, 15), STATUS_OK);
    // Each refused pair has just one bad member: 11 is no listed rate though 21 is a valid spread,
    // and 20 is no listed spread though 16 is a valid rate. The pair 10 and 15 must survive whole,
    // with neither half replaced.
    EXPECT_EQ(set_coding(11, 21), STATUS_FAILED);
    EXPECT_EQ(set_coding(16, 20), STATUS_FAILED);
    EXPECT_EQ(coding().kbps, 10);
    EXPECT_EQ(coding().sf_spread, 15);
    // The block has no pointer here, which both directions report as a missing object.
    RecorderParameter p{};
    p.type = PARAM_LBR_CODING;
    EXPECT_EQ(VIRT_REC_SET_PARAM(lbr_, &p), STATUS_NO_OBJECT);
    EXPECT_EQ(VIRT_REC_GET_PARAM(lbr_, &p), STATUS_NO_OBJECT);
}

TEST_F(Parameters, FormatOnlyEightKilohertzSixteenBitMono) {
    SoundFormat eight_bit{8, 1, 8000};
    RecorderParameter p{};
    p.type = PARAM_FORMAT;
    p.pointer = &eight_bit;
    EXPECT_EQ(VIRT_REC_SET_PARAM(lbr_, &p), STATUS_INVALID_PARAMETER_VALUE);
    SoundFormat format{};
    p.pointer = &format;
    ASSERT_EQ(VIRT_REC_GET_PARAM(lbr_, &p), STATUS_OK);
    EXPECT_EQ(format.bits_per_sample, 16);
    p.pointer = nullptr;
    // A null pointer is answered differently by direction for the format: reading calls it an
    // invalid value, writing a missing object.
    EXPECT_EQ(VIRT_REC_GET_PARAM(lbr_, &p), STATUS_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(VIRT_REC_SET_PARAM(lbr_, &p), STATUS_NO_OBJECT);
}

TEST_F(Parameters, RecorderTable) {
    EXPECT_EQ(set_value(lbr_, PARAM_TIME_LIMIT, 0), STATUS_OK);
    EXPECT_EQ(set_value(lbr_, PARAM_TIME_LIMIT, -2), STATUS_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(get_value(lbr_, PARAM_TIME_LIMIT), 0);
    EXPECT_EQ(set_value(lbr_, PARAM_NOTIFY_MESSAGE, 0x12340402), STATUS_OK);
    EXPECT_EQ(get_value(lbr_, PARAM_NOTIFY_MESSAGE), 0x0402);
    uint16_t status = 0;
    get_value(lbr_, PARAM_PLAY_TIME, &status);
    EXPECT_EQ(status, STATUS_OK);
    get_value(lbr_, 77, &status);
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER_TYPE);
    // Without a player, types the recorder does not know have nowhere to go.
    EXPECT_EQ(set_value(lbr_, PARAM_START_POSITION, 0), STATUS_INVALID_PARAMETER_TYPE);
    EXPECT_EQ(VIRT_REC_PLAY(lbr_, 1), STATUS_NOTHING_TO_PLAY);
    EXPECT_EQ(VIRT_REC_PLAY(lbr_, 0), STATUS_OK);
    // PARAM_QUALITY and PARAM_LBR_CODING belong to the LBR recorder.
    uint16_t wav = VIRT_WAV_REC_NEW(0, 0, RECORDER_WAV);
    EXPECT_EQ(set_value(wav, PARAM_QUALITY, 1), STATUS_INVALID_PARAMETER_TYPE);
    VIRT_WAV_REC_DELETE(wav);
}

TEST_F(Parameters, HandlesAndNullBlocks) {
    // A recorder kind that is neither WAV nor LBR yields the null handle 0.
    EXPECT_EQ(VIRT_WAV_REC_NEW(0, 0, 2), 0);
    RecorderParameter p{};
    MediaLocator target{};
    // A zero handle and a null parameter block get the same status, so callers cannot tell them
    // apart by it.
    for (uint16_t status :
         {VIRT_REC_PLAY(0, 1), VIRT_REC_RECORD(0, 1), VIRT_REC_GET_PARAM(0, &p), VIRT_REC_SET_PARAM(0, &p),
          VIRT_REC_SAVE_AS(0, &target), VIRT_REC_LOAD(0, 1), VIRT_PLAY_LOAD(0, &target),
          VIRT_REC_GET_PARAM(lbr_, nullptr), VIRT_REC_SET_PARAM(lbr_, nullptr)})
        EXPECT_EQ(status, STATUS_NO_OBJECT);
    VIRT_WAV_REC_DELETE(0);
    // Here the recorder is valid and the player handle is the zero one, which counts as a bad
    // value, not a missing object.
    EXPECT_EQ(VIRT_REC_LOAD(lbr_, 0), STATUS_INVALID_PARAMETER_VALUE);
    uint16_t other = VIRT_WAV_REC_NEW(0, 0, RECORDER_LBR);
    EXPECT_NE(other, lbr_);
    EXPECT_NE(other, 0);
    VIRT_WAV_REC_DELETE(other);
}

TEST_F(Parameters, PlayerTable) {
    // 160000 bytes at 16000 bytes per second give the 10000 ms expected below.
    std::string file = write("ten.wav", wav_file(pcm_format(), Bytes(160000)));
    MediaLocator source{SOURCE_FILE, 0, const_cast<char *>(file.c_str()), 0};
    uint16_t player = CREATE_PLAYER(0, 0, &source);
    ASSERT_NE(player, 0);
    EXPECT_EQ(set_value(player, PARAM_START_POSITION, 0), STATUS_FAILED);  // not loaded yet
    EXPECT_EQ(VIRT_REC_PLAY(player, 1), STATUS_NOTHING_TO_PLAY);
    ASSERT_EQ(VIRT_PLAY_LOAD(player, &source), STATUS_OK);
    // The locator is also an output: its file type started as 0 and now holds the detected one.
    EXPECT_EQ(source.file_type, FILE_WAV);
    EXPECT_EQ(get_value(player, PARAM_PLAY_TIME), 10000);
    // The range includes the end: 10000 equals the play time and is accepted, 10001 is past it.
    EXPECT_EQ(set_value(player, PARAM_START_POSITION, 10000), STATUS_OK);
    EXPECT_EQ(set_value(player, PARAM_START_POSITION, 10001), STATUS_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(set_value(player, PARAM_START_POSITION, -1), STATUS_INVALID_PARAMETER_VALUE);
    EXPECT_EQ(set_value(player, PARAM_TIME_LIMIT, 5), STATUS_OK);  // not a player's: ignored
    uint16_t status = 0;
    // Setting a time limit on a player is quietly accepted, yet reading one is refused.
    get_value(player, PARAM_TIME_LIMIT, &status);
    EXPECT_EQ(status, STATUS_INVALID_PARAMETER_TYPE);
    get_value(player, PARAM_STATE, &status);
    EXPECT_EQ(status, STATUS_IDLE);
    // This player was created for a file source, so a locator of the memory kind is refused.
    source.kind = SOURCE_MEMORY;
    EXPECT_EQ(VIRT_PLAY_LOAD(player, &source), STATUS_INVALID_PARAMETER_VALUE);

    // Attached, the player answers through the recorder and takes its notify message.
    source.kind = SOURCE_FILE;
    ASSERT_EQ(VIRT_PLAY_LOAD(player, &source), STATUS_OK);
    // The message is set on the recorder before attaching, since attaching is what hands it to the
    // player.
    set_value(lbr_, PARAM_NOTIFY_MESSAGE, kNotify);
    ASSERT_EQ(VIRT_REC_LOAD(lbr_, player), STATUS_OK);
    EXPECT_EQ(get_value(player, PARAM_NOTIFY_MESSAGE), static_cast<int32_t>(kNotify));
    // The recorder has recorded nothing itself, so these 10000 ms can come only from the attached
    // player.
    EXPECT_EQ(get_value(lbr_, PARAM_PLAY_TIME), 10000);
    EXPECT_EQ(set_value(lbr_, PARAM_START_POSITION, 10001), STATUS_INVALID_PARAMETER_VALUE);
    VIRT_WAV_REC_DELETE(player);  // owned now: only the recorder destroys it
    // The play time is still there, which shows that the delete call above left the player alive.
    EXPECT_EQ(get_value(lbr_, PARAM_PLAY_TIME), 10000);
}

}  // namespace
}  // namespace hl::engine::testing
