#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/hlmedia.h"
#include "media/sound_window_info.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/messages.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/interleaved.h"

namespace {

using namespace hl::media::test;
namespace vw = hl::devices::virtual_wave;

// Every test starts with a fresh device and an empty record at clock 1000. The record is destroyed
// before the system clock returns, so it is never in use on the real clock.
class SoundWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        hl::platform::use_manual_clock(1000);
        vw::configure({});
        info_ = HLSOUNDCREATEPDB(0);
        ASSERT_NE(info_, nullptr);
    }
    void TearDown() override {
        HLSOUNDDESTROYPDB(info_);
        hl::platform::use_system_clock();
    }

    // Kind 2 hands over the image bytes themselves, where kind 1 in load_file hands over a path; 0
    // is refused.
    uint16_t load(const Bytes &image) {
        return HLSOUNDLOAD(info_, image.data(), static_cast<uint32_t>(image.size()), 2);
    }
    uint16_t load_file(const std::string &path) {
        return HLSOUNDLOAD(info_, path.data(), static_cast<uint32_t>(path.size()), 1);  // no terminating zero
    }
    bool playing() const { return info_->has(hl::media::SOUND_PLAYING); }
    // Advances the clock until the playback ends (or a generous limit passes).
    void play_out() {
        // At most 200 steps of 100 ms, 20 s of manual clock, so a playback that never ends leaves
        // playing() true for the caller to check instead of hanging the test.
        for (int step = 0; step < 200 && playing(); ++step) hl::platform::advance_clock(100);
    }
    std::vector<std::string> menu_texts() {
        const HMENU menu = hl::platform::prepare_system_menu(info_->window);
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = "";
            GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            texts.push_back(text);
        }
        return texts;
    }
    UINT menu_state(UINT command) {
        return GetMenuState(hl::platform::prepare_system_menu(info_->window), command, MF_BYCOMMAND);
    }

    SoundInfo *info_ = nullptr;
};

TEST_F(SoundWindowTest, RefusesWhatIsNeitherPcmWavNorLbr) {
    const Bytes lbr = lbr_file(10);
    Bytes zul_at_start = lbr;
    std::memcpy(zul_at_start.data(), "ZUL ", 4);
    std::memset(zul_at_start.data() + 16, 0, 4);
    const std::vector<Bytes> refused = {
        Bytes(lbr.begin(), lbr.begin() + 254),  // an LBR file under 255 bytes
        zul_at_start,
        wav_file(ramp(1000), 8000, 1, 16, 2),  // format tag 2
        Bytes(300, 'x'),
    };
    for (const Bytes &image : refused) EXPECT_EQ(load(image), 1);
    EXPECT_EQ(HLSOUNDLOAD(info_, "x", 1, 0), 1);  // neither a name nor an image
    EXPECT_EQ(load_file("/nonexistent/sound.wav"), 1);
    EXPECT_EQ(HLSOUNDRENDER(info_), 1);  // nothing loaded

    // With a sound loaded, the same refusals answer 5 instead of 1, and the render that follows
    // shows the loaded sound is still usable.
    ASSERT_EQ(load(wav_file(ramp(1000))), 0);
    for (const Bytes &image : refused) EXPECT_EQ(load(image), 5);  // the earlier sound stays
    EXPECT_EQ(HLSOUNDRENDER(info_), 0);
}

TEST_F(SoundWindowTest, NullRecordsAndForeignHeaders) {
    EXPECT_EQ(HLSOUNDLOAD(nullptr, "x", 1, 1), 1);
    EXPECT_EQ(HLSOUNDRENDER(nullptr), 1);
    EXPECT_EQ(HLSOUNDISAUTOPLAY(nullptr), 1);
    EXPECT_EQ(HLSOUNDSTOP(nullptr), 1);
    EXPECT_EQ(HLSOUNDABORT(nullptr), 1);
    EXPECT_EQ(HLSOUNDDESTROYPDB(nullptr), 0);
    HLSOUNDSHOWWINDOW(nullptr, 1);
    WAVEHDR stranger{};
    stranger.dwFlags = WHDR_DONE;
    EXPECT_EQ(HLSOUNDCONTINUE(&stranger), 1);
    EXPECT_EQ(HLSOUNDCONTINUE(nullptr), 1);
    EXPECT_EQ(HLSOUNDLOAD(info_, nullptr, 10, 2), 1);
}

TEST_F(SoundWindowTest, PlaysAWavFileByNameCompletelyAndInOrder) {
    const Bytes data = ramp(20000);  // 1.25 s: one full buffer, one part, two left idle
    ASSERT_EQ(load_file(write_file("ramp.wav", wav_file(data))), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    EXPECT_EQ(info_->playback->buffer_size, 16000u);
    EXPECT_TRUE(playing());
    EXPECT_EQ(HLSOUNDRENDER(info_), 4);
    play_out();
    EXPECT_FALSE(playing());
    EXPECT_EQ(info_->playback, nullptr);
    EXPECT_EQ(vw::played(0).bytes, data);

    ASSERT_EQ(HLSOUNDRENDER(info_), 0);  // replays from the start
    play_out();
    // The device's record runs on across renders, so the second pass is appended to the first.
    Bytes twice = data;
    twice.insert(twice.end(), data.begin(), data.end());
    EXPECT_EQ(vw::played(0).bytes, twice);
}

TEST_F(SoundWindowTest, PlaysTheSamplesOfWavFilesWhoseSizesOverstateTheFile) {
    const std::string dir = std::string(HL_TEST_DATA_DIR) + "/wav/";
    for (const auto &[name, samples] :
         {std::pair{"piped.wav", 1600}, {"zero_sizes.wav", 1600}, {"max_sizes.wav", 1600}, {"cut.wav", 956}}) {
        SCOPED_TRACE(name);
        vw::configure({});
        std::ifstream in(dir + name, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(load_file(dir + name), 0);
        ASSERT_EQ(HLSOUNDRENDER(info_), 0);
        play_out();
        // The data begins at byte 44 and the expected count is what the file really holds: for
        // cut.wav bytes 44 to 999, however much its size fields claim.
        EXPECT_EQ(vw::played(0).bytes, Bytes(file.begin() + 44, file.begin() + 44 + samples));
    }
}

TEST_F(SoundWindowTest, StereoAt22050GetsFourBuffersOfOneSecond) {
    ASSERT_EQ(load(wav_file(ramp(400000), 22050, 2, 16)), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    // 22050 samples x 2 channels x 2 bytes is 88200 bytes a second. Four such buffers take 352800
    // of the 400000 bytes, so each header is filled to the end.
    EXPECT_EQ(info_->playback->buffer_size, 88200u);
    for (const WAVEHDR &header : info_->playback->headers) EXPECT_EQ(header.dwBufferLength, 88200u);
}

TEST_F(SoundWindowTest, LastHeaderBackEndsThePlaybackAndNoHeaderIsContinuedTwice) {
    ASSERT_EQ(load(wav_file(ramp(20000))), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    KillTimer(info_->window, 1);  // hand the headers back by hand
    // 3 s is well past the 1.25 s of sound, so both queued headers are done before the first is
    // handed back.
    hl::platform::advance_clock(3000);
    // Points into the playback, which is gone once the last header has come back, so it must not
    // be used after that.
    WAVEHDR *headers = info_->playback->headers.data();
    EXPECT_EQ(HLSOUNDCONTINUE(&headers[0]), 0);  // nothing left to refill it with: idle
    EXPECT_EQ(HLSOUNDCONTINUE(&headers[0]), 1);  // idle, not queued
    EXPECT_EQ(HLSOUNDCONTINUE(&headers[2]), 1);  // never queued
    // The last header still out: 3 reports the end of the playback, where 0 meant that another was
    // still queued.
    EXPECT_EQ(HLSOUNDCONTINUE(&headers[1]), 3);
    EXPECT_FALSE(playing());
    EXPECT_EQ(info_->playback, nullptr);
}

TEST_F(SoundWindowTest, PlaysTheFramesBehindAnLbrFilesHeaderBlock) {
    ASSERT_EQ(load(lbr_file(30)), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    EXPECT_EQ(info_->playback->buffer_size, 15360u);
    EXPECT_EQ(vw::played(0).format.samples_per_sec, 8000u);
    play_out();
    EXPECT_FALSE(playing());
    EXPECT_EQ(vw::played(0).bytes.size(), 30u * 768u);
}

// Each window decodes on a decoder of its own: two playing at once on one device each give
// exactly what they give alone.
TEST_F(SoundWindowTest, TwoWindowsPlayingLbrAtOnceEachPlayAsAlone) {
    // Longer than the four buffers a playback fills at its start.
    const Bytes first = lbr_file(200);
    const Bytes second = hl::testing::lbr_file(180, 48, [](size_t f, size_t at) { return uint8_t(f * 7 + at * 5); });
    SoundInfo *other = HLSOUNDCREATEPDB(0);
    ASSERT_NE(other, nullptr);
    auto play = [&](const std::vector<std::pair<SoundInfo *, const Bytes *>> &sounds) {
        vw::configure({});
        for (const auto &[info, image] : sounds) {
            ASSERT_EQ(HLSOUNDLOAD(info, image->data(), static_cast<uint32_t>(image->size()), 2), 0);
            ASSERT_EQ(HLSOUNDRENDER(info), 0);
        }
        for (int step = 0; step < 200 && (playing() || other->has(hl::media::SOUND_PLAYING)); ++step)
            hl::platform::advance_clock(100);
    };
    play({{info_, &first}});
    const Bytes heard_first = vw::played(0).bytes;
    play({{other, &second}});
    const Bytes heard_second = vw::played(0).bytes;
    EXPECT_EQ(heard_first.size(), 200u * 768u);
    EXPECT_EQ(heard_second.size(), 180u * 768u);
    // Fresh windows: neither has decoded before.
    HLSOUNDDESTROYPDB(info_);
    HLSOUNDDESTROYPDB(other);
    info_ = HLSOUNDCREATEPDB(0);
    other = HLSOUNDCREATEPDB(0);
    play({{info_, &first}, {other, &second}});
    EXPECT_TRUE(hl::testing::interleaves(vw::played(0).bytes, heard_first, heard_second));
    HLSOUNDDESTROYPDB(other);
}

TEST_F(SoundWindowTest, LoadWhilePlayingIsRefusedAndPlayingGoesOn) {
    const Bytes data = ramp(20000);
    ASSERT_EQ(load(wav_file(data)), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    EXPECT_EQ(load(lbr_file(10)), 4);
    EXPECT_TRUE(playing());
    play_out();
    EXPECT_EQ(vw::played(0).bytes, data);
}

TEST_F(SoundWindowTest, SystemMenuOffersStartStopAndMute) {
    ASSERT_EQ(load(wav_file(ramp(40000))), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    const HWND window = info_->window;
    ASSERT_NE(window, 0);
    char text[64];
    GetWindowText(window, text, sizeof text);
    EXPECT_STREQ(text, "Harborlark Sound");
    GetClassName(window, text, sizeof text);
    EXPECT_STREQ(text, "HlSoundDLL");
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(menu_texts(), (std::vector<std::string>{"&Move", "&Close", "", "&Stop Playing", "&Mute"}));

    // Command 2 starts, 3 stops and 4 toggles mute. Start and Stop share one place in the menu,
    // which shows the one that applies at the moment.
    SendMessage(window, WM_SYSCOMMAND, 3, 0);
    EXPECT_FALSE(playing());
    EXPECT_EQ(menu_texts(), (std::vector<std::string>{"&Move", "&Close", "", "&Start Playing", "&Mute"}));
    SendMessage(window, WM_SYSCOMMAND, 2, 0);
    EXPECT_TRUE(playing());

    SendMessage(window, WM_SYSCOMMAND, 4, 0);  // mute stops and clears autoplay
    EXPECT_FALSE(playing());
    EXPECT_EQ(HLSOUNDISAUTOPLAY(info_), 0);
    EXPECT_TRUE(menu_state(4) & MF_CHECKED);
    EXPECT_TRUE(menu_state(2) & MF_GRAYED);
    EXPECT_EQ(HLSOUNDRENDER(info_), 0);  // render does not look at autoplay
    EXPECT_TRUE(playing());
    // A sound rendered while muted plays on, but its Stop entry stays grey until mute is cleared.
    EXPECT_TRUE(menu_state(3) & MF_GRAYED);

    SendMessage(window, WM_SYSCOMMAND, 4, 0);  // unmute: autoplay again, playing goes on
    EXPECT_EQ(HLSOUNDISAUTOPLAY(info_), 1);
    EXPECT_TRUE(playing());
    EXPECT_FALSE(menu_state(3) & MF_GRAYED);
}

TEST_F(SoundWindowTest, WindowStaysAnIconAndClosingStopsTheSound) {
    ASSERT_EQ(load(wav_file(ramp(40000))), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    const HWND window = info_->window;
    HLSOUNDSHOWWINDOW(info_, 1);
    EXPECT_TRUE(IsWindowVisible(window));
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(IsIconic(window));

    // A done notice naming a header that is not the window's own is ignored.
    WAVEHDR stranger{};
    stranger.dwFlags = WHDR_DONE;
    EXPECT_EQ(SendMessage(window, WOM_DONE, 0, reinterpret_cast<LPARAM>(&stranger)), 0);
    EXPECT_TRUE(playing());

    SendMessage(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(info_->window, 0);
    EXPECT_FALSE(playing());
    EXPECT_EQ(HLSOUNDRENDER(info_), 0);  // a new window for the next render
    EXPECT_NE(info_->window, 0);
}

TEST_F(SoundWindowTest, AbortUnloads) {
    ASSERT_EQ(load(wav_file(ramp(40000))), 0);
    ASSERT_EQ(HLSOUNDRENDER(info_), 0);
    EXPECT_EQ(HLSOUNDABORT(info_), 0);
    EXPECT_FALSE(playing());
    // Unlike a stop, after which the menu can start the sound again, an abort drops the loaded
    // sound, so a render has nothing to play.
    EXPECT_EQ(HLSOUNDRENDER(info_), 1);
    EXPECT_EQ(load(Bytes(300, 'x')), 1);  // nothing kept to fall back on
}

}  // namespace
