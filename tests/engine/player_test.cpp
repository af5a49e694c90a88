#include "tests/decoder/mpeg_tags.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/interleaved.h"

namespace hl::engine::testing {
namespace {

class Playback : public EngineTest {
protected:
    // A new player posts nothing until it has a message, so the message is set here, before a test
    // can start playback. A failed load shows up as handle 0.
    uint16_t loaded(const Bytes &bytes, const char *name) {
        uint16_t player = player_for(write(name, bytes));
        EXPECT_NE(player, 0);
        set_value(player, PARAM_NOTIFY_MESSAGE, kNotify);
        return player;
    }
    // The 7 is the default user value that player_for gives to a player; it comes back as the last
    // field of the notification.
    const std::vector<Notification> kEnded{{kNotify, NOTIFY_PLAYBACK_ENDED, 7}};
};

// The i / 256 term makes each 256-byte block differ from the one before: byte 0 is 0, but byte 256
// is 1793 modulo 256, which is 1. Without it the pattern would repeat every 256 bytes and hide an
// offset error of that size.
Bytes ramp(size_t bytes) {
    Bytes b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return b;
}

TEST_F(Playback, WavPlaysItsDataAndEnds) {
    Bytes data = ramp(160000);
    uint16_t player = loaded(wav_file(pcm_format(), data), "ten.wav");
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    EXPECT_EQ(state(player), STATUS_PLAYING);
    EXPECT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);  // already playing: no change
    // The data lasts 10 seconds, so nothing may be posted at 9000 ms and the end must have been
    // noticed by 11000 ms.
    hl::platform::advance_clock(9000);
    EXPECT_TRUE(notifications().empty());
    hl::platform::advance_clock(2000);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(state(player), STATUS_IDLE);
    EXPECT_EQ(vw::played(0).bytes, data);
    EXPECT_EQ(vw::played(0).format.samples_per_sec, 8000u);
    EXPECT_EQ(VIRT_REC_PLAY(player, 0), STATUS_OK);  // stopping an idle player posts nothing
    EXPECT_TRUE(notifications().empty());
    VIRT_WAV_REC_DELETE(player);
}

// A device that goes away gives its buffers back unplayed: the playback ends with the usual
// notification and says why, both while buffers are still to come and with the last ones queued.
TEST_F(Playback, ALostDeviceEndsThePlaybackAndSaysSo) {
    for (uint32_t at_ms : {2000u, 9500u}) {
        SCOPED_TRACE(at_ms);
        uint16_t player = loaded(wav_file(pcm_format(), ramp(160000)), "ten.wav");
        ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
        hl::platform::advance_clock(at_ms);
        vw::update();
        vw::unplug_output(0);
        hl::platform::advance_clock(1000);
        EXPECT_EQ(notifications(), kEnded);
        EXPECT_EQ(state(player), STATUS_IDLE);
        const RecorderStopReason reason = stop_reason(player);
        EXPECT_EQ(reason.reason, STOP_REASON_DEVICE_LOST);
        EXPECT_NEAR(reason.recorded_ms, at_ms, 300);
        VIRT_WAV_REC_DELETE(player);
        vw::configure({});
    }
    // One that plays to its end says nothing.
    uint16_t player = loaded(wav_file(pcm_format(), ramp(16000)), "one.wav");
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(2000);
    EXPECT_EQ(stop_reason(player).reason, STOP_REASON_NONE);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, WavStartsOnABlockAtTheStartPosition) {
    Bytes data = ramp(160000);
    uint16_t player = loaded(wav_file(pcm_format(), data), "ten.wav");
    // At 16 bytes per millisecond, 1001 ms is byte 16016, an even offset that keeps the 16-bit
    // samples whole.
    ASSERT_EQ(set_value(player, PARAM_START_POSITION, 1001), STATUS_OK);
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(10000);
    EXPECT_EQ(vw::played(0).bytes, Bytes(data.begin() + 16016, data.end()));
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, WavStopsAtTheEndOfItsDataChunk) {
    Bytes data = ramp(30000);
    Bytes file = wav_file(pcm_format(), data);
    // A 12-byte chunk after the samples. Playing up to the end of the file instead of the end of
    // the data chunk would add these bytes to the output.
    file.insert(file.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
    uint16_t player = loaded(file, "tail.wav");
    set_value(player, PARAM_START_POSITION, 1000);
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(3000);
    // 1000 ms skips 16000 of the 30000 bytes, so exactly 14000 are heard.
    EXPECT_EQ(vw::played(0).bytes, Bytes(data.begin() + 16000, data.end()));
    VIRT_WAV_REC_DELETE(player);
}

// Files whose sizes overstate what is there (sox writing to a pipe, a cut copy,
// streaming writers' 0 and 0xFFFFFFFF) play the samples present and end.
TEST_F(Playback, WavWithOverstatedSizesPlaysTheSamplesThatAreThere) {
    const std::filesystem::path dir = std::filesystem::path(HL_TEST_DATA_DIR) / "wav";
    const Bytes whole = read((dir / "piped.wav").string());
    // 44 header bytes and 1600 sample bytes, which is 100 ms.
    ASSERT_EQ(whole.size(), 1644u);
    const Bytes samples(whole.begin() + 44, whole.end());
    // The cut file holds 956 sample bytes; its play time is 956 / 16, rounded down to 59 ms.
    const struct {
        const char *name;
        size_t played;  // sample bytes
    } cases[] = {{"piped.wav", 1600}, {"zero_sizes.wav", 1600}, {"max_sizes.wav", 1600}, {"cut.wav", 956}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison below covers everything in played(0), so each case needs a device that
        // holds no output from the one before.
        vw::configure(vw::Config{});
        const Bytes file = read((dir / c.name).string());
        uint16_t player = player_for((dir / c.name).string());
        ASSERT_NE(player, 0);
        set_value(player, PARAM_NOTIFY_MESSAGE, kNotify);
        EXPECT_EQ(get_value(player, PARAM_PLAY_TIME), static_cast<int32_t>(c.played / 16));
        ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
        hl::platform::advance_clock(1000);
        EXPECT_EQ(notifications(), kEnded);
        EXPECT_EQ(vw::played(0).bytes, Bytes(file.begin() + 44, file.begin() + 44 + static_cast<long>(c.played)));
        VIRT_WAV_REC_DELETE(player);
    }
}

TEST_F(Playback, OneBufferEndsAndPosts) {
    // 22000 bytes last 1375 ms, so the 1500 ms below are enough for the end to be noticed.
    uint16_t player = loaded(wav_file(pcm_format(), ramp(22000)), "one.wav");
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(1500);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(vw::played(0).bytes.size(), 22000u);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, StartAtTheEndEndsAtOnce) {
    uint16_t player = loaded(lbr_file(10), "end.lbr");
    // Ten frames of 48 ms make 480 ms, so this start is exactly the end. The end is posted from
    // within the play call: the clock never moves in this test.
    ASSERT_EQ(set_value(player, PARAM_START_POSITION, 480), STATUS_OK);
    EXPECT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    EXPECT_EQ(state(player), STATUS_IDLE);
    EXPECT_EQ(notifications(), kEnded);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, NoDeviceTakesTheFormat) {
    // Format tag 2 is ADPCM. Loading accepts it, because the format is first put to a device when
    // playback starts.
    PcmWaveFormat adpcm{2, 1, 8000, 4096, 256, 4};
    uint16_t player = loaded(wav_file(adpcm, Bytes(4096)), "adpcm.wav");
    EXPECT_EQ(VIRT_REC_PLAY(player, 1), STATUS_SOUND_CARD_FAILED);
    EXPECT_EQ(state(player), STATUS_IDLE);
    EXPECT_TRUE(notifications().empty());
    // It stays loaded: once a device is there it plays.
    PcmWaveFormat pcm = pcm_format();
    uint16_t other = loaded(wav_file(pcm, Bytes(100)), "pcm.wav");
    vw::Config none;
    // With no outputs at all, even plain PCM is refused, and the same player must then start
    // without being loaded again.
    none.outputs = {};
    vw::configure(none);
    EXPECT_EQ(VIRT_REC_PLAY(other, 1), STATUS_SOUND_CARD_FAILED);
    vw::configure(vw::Config{});
    EXPECT_EQ(VIRT_REC_PLAY(other, 1), STATUS_OK);
    VIRT_WAV_REC_DELETE(other);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, LbrDecodesEveryFrameFromTheStartPosition) {
    uint16_t player = loaded(lbr_file(208), "long.lbr");
    // 208 frames of 48 ms each.
    EXPECT_EQ(get_value(player, PARAM_PLAY_TIME), 9984);
    ASSERT_EQ(set_value(player, PARAM_START_POSITION, 1000), STATUS_OK);
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(11000);
    EXPECT_EQ(notifications(), kEnded);
    // 1000 / 48 rounds down to 20, so playback starts with frame 20 and 188 frames remain. Each
    // decodes to 384 samples of 16 bits, 768 bytes.
    EXPECT_EQ(vw::played(0).bytes.size(), (208u - 20u) * 768u);
    EXPECT_EQ(vw::played(0).format.samples_per_sec, 8000u);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, MpegSeeksToTheFrameThatHoldsTheStart) {
    uint16_t player = loaded(encoded_mp2(scratch(), 128, 44100), "second.mp2");
    int32_t play_time = get_value(player, PARAM_PLAY_TIME);
    // A frame of 1152 samples at 44100 Hz lasts 26.12 ms. Dividing by 26 still gives the exact
    // count for a stream this short: 39 frames last about 1018 ms, and 1018 / 26 is 39.
    int frames = play_time / 26;
    ASSERT_GE(frames, 38);
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(3000);
    EXPECT_EQ(notifications(), kEnded);
    size_t whole = vw::played(0).bytes.size();
    ASSERT_GT(whole, 0u);
    // The output size of a frame is measured from the full playback, and the check below makes
    // sure it divides evenly, so that the seek can be judged in frames.
    size_t per_frame = whole / frames;
    EXPECT_EQ(whole, frames * per_frame);
    // 500 ms lies in frame 19 (19 x 1152 / 44100 s = 496 ms).
    set_value(player, PARAM_START_POSITION, 500);
    vw::configure(vw::Config{});
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(3000);
    // Frame 20 would begin at 522 ms, past the start, so exactly 19 frames are skipped.
    EXPECT_EQ(vw::played(0).bytes.size(), (frames - 19) * per_frame);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, MpegFramesLongerThanTheFirstArePlayed) {
    Bytes stream = encoded_mp2(scratch(), 128, 11025);
    // Frames of the first stream are 417 or 418 bytes, and those of the second 835 or 836.
    // Dividing by the smaller size still gives the right count, since the few padding bytes do not
    // add up to a frame.
    int first_frames = static_cast<int>(stream.size() / 417);
    Bytes louder = encoded_mp2(scratch(), 256, 11025);  // frames twice as long
    stream.insert(stream.end(), louder.begin(), louder.end());
    uint16_t player = loaded(stream, "rising.mp2");
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(2000);
    EXPECT_EQ(notifications(), kEnded);
    // MPEG frames carry 1152 samples per channel, of which half rate leaves 576, so a frame gives
    // 2304 bytes.
    size_t per_frame = 576 * 2 * 2;  // half rate, stereo, 16 bits
    EXPECT_EQ(vw::played(0).bytes.size(), (first_frames + louder.size() / 835) * per_frame);
    VIRT_WAV_REC_DELETE(player);
}

// Files as taggers leave them: detected, timed, played and sought as their bare stream.
TEST_F(Playback, TaggedMpegFilesPlayLikeTheBareStream) {
    const Bytes bare = encoded_mp2(scratch(), 128, 22050);
    struct Heard {
        int32_t play_time;
        Bytes whole, from_200ms;
    };
    // Plays a file twice, from the beginning and from 200 ms, and keeps both outputs. The bare
    // stream and each tagged file go through the same steps, so a difference can come only from
    // the tags.
    auto hear = [&](const Bytes &bytes) {
        Heard heard{};
        uint16_t player = loaded(bytes, "tagged.mp2");
        heard.play_time = get_value(player, PARAM_PLAY_TIME);
        // The end notification is read in every round; left in the queue, it would be counted in
        // the next.
        for (int32_t start : {0, 200}) {
            vw::configure(vw::Config{});
            set_value(player, PARAM_START_POSITION, start);
            EXPECT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
            hl::platform::advance_clock(2000);
            EXPECT_EQ(notifications(), kEnded);
            (start == 0 ? heard.whole : heard.from_200ms) = vw::played(0).bytes;
        }
        VIRT_WAV_REC_DELETE(player);
        return heard;
    };
    const Heard want = hear(bare);
    // The reference must last well beyond 200 ms, or the second start position would not test a
    // seek.
    ASSERT_GT(want.play_time, 400);
    ASSERT_FALSE(want.whole.empty());
    for (const hl::mpeg::test::TaggedCase &c : hl::mpeg::test::tagged_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = hl::mpeg::test::dressed(c, bare);
        const Heard got = hear(file);  // a player is made only for a detected type
        EXPECT_EQ(got.play_time, want.play_time);
        // The outputs are compared inside EXPECT_TRUE, so a mismatch does not print both byte
        // arrays.
        EXPECT_TRUE(got.whole == want.whole);
        EXPECT_TRUE(got.from_200ms == want.from_200ms);
    }
}

// Each player decodes on a decoder of its own: two of a kind playing at once each give exactly
// what they give alone. LBR players share one device; MPEG players of two rates get one each.
TEST_F(Playback, TwoPlayersOfAKindAtOnceEachPlayAsAlone) {
    const Bytes lbr_a = hl::testing::lbr_file(60, 48, [](size_t f, size_t at) { return uint8_t(f * 31 + at); });
    const Bytes lbr_b = hl::testing::lbr_file(50, 54, [](size_t f, size_t at) { return uint8_t(f * 7 + at * 5); });
    // Longer than the two buffers a player fills at its start.
    const Bytes mp2_a = encoded_mp2(scratch(), 128, 88200), mp2_b = encoded_mp2(scratch(), 192, 64000, 32000);
    // The second also takes 44100 Hz, so that the decoder's device probe keeps the half rates.
    vw::Config two_rates;
    two_rates.outputs = {vw::Device{.accepts = {{22050, 2, 16}}},
                         vw::Device{.accepts = {{16000, 2, 16}, {44100, 2, 16}}}};
    struct Pair {
        const char *kind;
        const Bytes &a, &b;
        vw::Config devices;
    };
    for (const Pair &pair : {Pair{"lbr", lbr_a, lbr_b, vw::Config{}}, Pair{"mp2", mp2_a, mp2_b, two_rates}}) {
        SCOPED_TRACE(pair.kind);
        const std::string a = write(std::string("a.") + pair.kind, pair.a);
        const std::string b = write(std::string("b.") + pair.kind, pair.b);
        auto play = [&](const std::vector<std::string> &files) {
            vw::configure(pair.devices);
            std::vector<uint16_t> players;
            for (const std::string &file : files) players.push_back(player_for(file));
            for (uint16_t player : players) EXPECT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
            hl::platform::advance_clock(5000);
            for (uint16_t player : players) VIRT_WAV_REC_DELETE(player);
            notifications();
        };
        play({a});
        const Bytes heard_a = vw::played(0).bytes;
        play({b});
        const Bytes heard_b = vw::played(0).bytes.empty() ? vw::played(1).bytes : vw::played(0).bytes;
        ASSERT_GT(heard_a.size(), 30000u);
        ASSERT_GT(heard_b.size(), 30000u);
        play({a, b});
        if (pair.devices.outputs.size() == 2) {
            EXPECT_TRUE(vw::played(0).bytes == heard_a);
            EXPECT_TRUE(vw::played(1).bytes == heard_b);
        } else {
            EXPECT_TRUE(hl::testing::interleaves(vw::played(0).bytes, heard_a, heard_b));
        }
    }
}

TEST_F(Playback, DeviceLossEndsThePlayback) {
    uint16_t player = loaded(lbr_file(208), "lost.lbr");
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    hl::platform::advance_clock(500);
    // The loss is noticed once the clock moves again, and it is told as an ordinary end of
    // playback.
    vw::unplug_output(0);
    hl::platform::advance_clock(500);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(state(player), STATUS_IDLE);
    VIRT_WAV_REC_DELETE(player);
}

TEST_F(Playback, ThroughTheRecorderAfterARecording) {
    // The user value is 7 here so that the notification matches kEnded, which was written for
    // players.
    uint16_t recorder = VIRT_WAV_REC_NEW(0, 7, RECORDER_LBR);
    set_value(recorder, PARAM_TIME_LIMIT, 2000);
    set_value(recorder, PARAM_NOTIFY_MESSAGE, kNotify);
    ASSERT_EQ(VIRT_REC_RECORD(recorder, 1), STATUS_OK);
    hl::platform::advance_clock(2500);
    // Discards the notification of the finished recording, which would otherwise come ahead of the
    // playback's own.
    notifications();
    // No player was attached: the recorder plays back what it has just recorded.
    ASSERT_EQ(VIRT_REC_PLAY(recorder, 1), STATUS_OK);
    uint16_t status = 0;
    get_value(recorder, PARAM_STATE, &status);
    EXPECT_EQ(status, STATUS_PLAYING);
    hl::platform::advance_clock(3000);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(vw::played(0).bytes.size(), 41u * 768u);  // 2 s: 32000 bytes, 41 whole frames
    VIRT_WAV_REC_DELETE(recorder);
}

// Without a window the loop numbers the timers, and the id it gives a playing player may equal
// a recorder's handle: starting the recording must not take over the player's poll.
TEST_F(Playback, WindowlessPlaybackAndRecordingBothEnd) {
    // Two seconds of playback against a one-second recording fix the order in which the two end.
    uint16_t player = loaded(wav_file(pcm_format(), ramp(32000)), "two.wav");
    uint16_t recorder = VIRT_WAV_REC_NEW(0, 9, RECORDER_WAV);
    set_value(recorder, PARAM_TIME_LIMIT, 1000);
    set_value(recorder, PARAM_NOTIFY_MESSAGE, kNotify);
    UINT probe = 0;  // the loop numbers its timers in turn: bring it up to the recorder's handle
    // Each round uses up one timer number, and killing the timer does not give it back. The bound
    // is twice the range of a 16-bit handle, so the loop ends even if the numbers never meet, and
    // the assertion after it then fails.
    for (int tries = 0; tries < 0x20000 && probe + 1 != recorder; ++tries) {
        probe = SetTimer(0, 0, 1000, nullptr);
        KillTimer(0, probe);
    }
    ASSERT_EQ(probe + 1, recorder);
    // Playback must start straight after the probe, with no other timer made in between, so that
    // the player's poll receives the number equal to the recorder's handle.
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    ASSERT_EQ(VIRT_REC_RECORD(recorder, 1), STATUS_OK);
    hl::platform::advance_clock(3000);
    // The recording ends first, at 1 second, with user value 9; the player follows at 2 seconds
    // with 7. A poll that had been taken over would leave out one of the two.
    EXPECT_EQ(notifications(), (std::vector<Notification>{{kNotify, NOTIFY_RECORDING_ENDED, 9}, kEnded[0]}));
    EXPECT_EQ(vw::played(0).bytes.size(), 32000u);
    VIRT_WAV_REC_DELETE(recorder);
    VIRT_WAV_REC_DELETE(player);
}

}  // namespace
}  // namespace hl::engine::testing
