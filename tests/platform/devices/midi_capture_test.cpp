// MIDI output through the capture backend: what reaches a device, and when.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/midi_out.h"

namespace mc = hl::devices::midi_capture;
using Kind = mc::Event::Kind;

namespace {

class MidiCapture : public testing::Test {
protected:
    void SetUp() override {
        // Time moves only through advance_clock, so the events carry exact times that start at
        // 5000.
        hl::platform::use_manual_clock(5000);
        mc::Config config;
        // Configured outputs are numbered after device 0, so this one is device 1 and "Broken" is
        // device 2. The last flag of "Broken" makes opening it fail with MMSYSERR_ALLOCATED.
        config.outputs.push_back(mc::Device{"A port with a name longer than thirty-one characters", false, false});
        config.outputs.push_back(mc::Device{"Broken", false, true});
        mc::configure(config);
    }
    void TearDown() override {
        mc::release();
        hl::platform::use_system_clock();
    }
};

TEST_F(MidiCapture, MessagesArriveWithDeviceAndTimeAndRunningStatusIsExpanded) {
    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, 1, nullptr, 0, 0), MMSYSERR_NOERROR);
    // The status sits in the low byte and the data bytes above it: 90 is the status, 3C the note
    // 60 and 64 the velocity 100.
    EXPECT_EQ(midiOutShortMsg(out, 0x00643C90), MMSYSERR_NOERROR);  // note on 60
    hl::platform::advance_clock(7);
    // The low byte 3E is below 80, so it is data and the last status, 90, is put in front. 3E
    // becomes the note and 40 the velocity, which arrives as 0x00403E90.
    EXPECT_EQ(midiOutShortMsg(out, 0x0000403E), MMSYSERR_NOERROR);  // running status: note on 62, velocity 0
    // The unused byte AB is dropped, so the event holds 0x000005C3.
    EXPECT_EQ(midiOutShortMsg(out, 0x00AB05C3), MMSYSERR_NOERROR);  // program change keeps one data byte
    EXPECT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x0000003E), MMSYSERR_INVALPARAM);  // no running status after a reset
    EXPECT_EQ(midiOutShortMsg(out, 0x000000F0), MMSYSERR_INVALPARAM);  // system exclusive is no short message
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x00643C90), MMSYSERR_INVALHANDLE);

    const std::vector<mc::Event> events = mc::events();
    // Open, three messages, reset and close make six; the refused messages leave no event.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, Kind::open);
    EXPECT_EQ(events[1].message, 0x00643C90u);
    EXPECT_EQ(events[1].device, 1);
    EXPECT_EQ(events[1].time_ms, 5000u);
    EXPECT_EQ(events[2].message, 0x00403E90u);
    EXPECT_EQ(events[2].time_ms, 5007u);
    EXPECT_EQ(events[3].message, 0x000005C3u);
    EXPECT_EQ(events[4].kind, Kind::reset);
    EXPECT_EQ(events[5].kind, Kind::close);
}

TEST_F(MidiCapture, CapsNameTheDeviceAndSayWhoCachesPatches) {
    // Device 0 and the two configured ports.
    ASSERT_EQ(midiOutGetNumDevs(), 3);
    EXPECT_EQ(midiInGetNumDevs(), 1);
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    // The name field holds 31 characters and a terminating zero, so a longer name is cut.
    EXPECT_EQ(std::string(caps.szPname),
              std::string("A port with a name longer than thirty-one characters").substr(0, 31));
    EXPECT_EQ(caps.dwSupport & MIDICAPS_CACHE, 0u);
    ASSERT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "MIDI Mapper");
    EXPECT_EQ(caps.dwSupport & MIDICAPS_CACHE, uint32_t{MIDICAPS_CACHE});
    EXPECT_EQ(midiOutGetDevCaps(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

    HMIDIOUT out = 0;
    EXPECT_EQ(midiOutOpen(&out, 2, nullptr, 0, 0), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutOpen(&out, 3, nullptr, 0, 0), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, nullptr, 0, 0), MMSYSERR_NOERROR);
    uint16_t patches[128] = {};
    // One nonzero entry lets the recorded event show that the patch array itself came through.
    patches[5] = 0x0201;
    EXPECT_EQ(midiOutCachePatches(out, 0, patches, MIDI_CACHE_ALL), MMSYSERR_NOERROR);
    midiOutClose(out);
    ASSERT_EQ(midiOutOpen(&out, 1, nullptr, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutCachePatches(out, 0, patches, MIDI_CACHE_ALL), MMSYSERR_NOTSUPPORTED);
    midiOutClose(out);

    const auto events = mc::events();
    // The mapper gives open, cache and close, and device 1 gives open and close. Failed opens and
    // the refused cache request add nothing.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].device, MIDI_MAPPER);
    EXPECT_EQ(events[1].kind, Kind::cache_patches);
    EXPECT_EQ(events[1].flags, MIDI_CACHE_ALL);
    EXPECT_EQ(events[1].patches.at(5), 0x0201);
}

// The playback timer's thread and the caller may send on one handle at once.
// Run under ThreadSanitizer, this shows the handle's running status is guarded.
TEST_F(MidiCapture, AHandleSharedByTwoThreadsKeepsEveryMessageWhole) {
    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, 0, nullptr, 0, 0), MMSYSERR_NOERROR);
    constexpr uint32_t each = 2000;
    auto send = [out](uint32_t status) {
        // The first data byte stays within 0 to 127 and the second is fixed at 64, so a message
        // mixed from two sends would show up in the checks below.
        for (uint32_t i = 0; i < each; ++i) midiOutShortMsg(out, status | ((i % 128) << 8) | (64u << 16));
    };
    std::thread notes(send, 0x90), controllers(send, 0xB1);
    // Both threads must end before the next sends, or another status could slip in between and the
    // running status would not be known.
    notes.join();
    controllers.join();
    ASSERT_EQ(midiOutShortMsg(out, 0x00400090), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutShortMsg(out, 0x0000407F), MMSYSERR_NOERROR);  // running status of the last one
    midiOutClose(out);

    uint32_t counts[2] = {};
    for (const mc::Event &event : mc::events()) {
        if (event.kind != Kind::short_message) continue;
        const uint32_t status = event.message & 0xFF;
        ASSERT_TRUE(status == 0x90 || status == 0xB1) << std::hex << event.message;
        EXPECT_EQ(event.message >> 16, 64u);
        // The comparison gives index 0 for status 90 and 1 for B1.
        ++counts[status == 0xB1];
    }
    // The two messages sent after the joins also have status 90.
    EXPECT_EQ(counts[0], each + 2);
    EXPECT_EQ(counts[1], each);
    EXPECT_EQ(mc::events().back().kind, Kind::close);
    EXPECT_EQ(mc::events().rbegin()[1].message, 0x00407F90u);
}

}  // namespace
