// Edits on the caller's thread while the tick plays on the timer's thread, on the
// real clock. Each case is checked by what reached the capture devices, split by
// the clock just before and just after each edit. Neither the edits nor these
// marks synchronise with the tick beyond what the members do themselves, so
// that a member that forgets the engine's lock shows under ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "midi/playback.h"
#include "tests/midi/playback_fixtures.h"

using namespace hl::midi::test;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t NO_MARK = 0xFFFFFFFF;
constexpr uint16_t MAPPER = 0xFFFF;
constexpr uint16_t PORT = 1;  // the second capture output

// `count` pitch bends of one status, `spacing` ms apart from `first`; data 1 numbers them.
std::vector<TimedEvent> bends(uint8_t status, uint8_t count, uint32_t spacing, uint32_t first = 0) {
    std::vector<TimedEvent> out;
    for (uint8_t i = 0; i < count; ++i) out.push_back({first + i * spacing, {status, i, 1}});
    return out;
}

// What reached the devices, and the clock just before and just after each edit.
struct Played {
    std::vector<capture::Event> events;
    std::vector<uint32_t> before, after;
    std::vector<uint32_t> notifications;

    // The short messages of one status byte sent after edit `from` ended and
    // before edit `to` began (-1: from the start, to the end of play). A
    // message within the millisecond of an edit's start or end counts on
    // neither side.
    std::vector<capture::Event> of(uint8_t status, int from = -1, int to = -1) const {
        std::vector<capture::Event> out;
        for (const capture::Event &event : events) {
            if (event.kind != capture::Event::Kind::short_message || (event.message & 0xFF) != status) continue;
            if (from >= 0 && event.time_ms <= after.at(static_cast<std::size_t>(from))) continue;
            if (to >= 0 && event.time_ms >= before.at(static_cast<std::size_t>(to))) continue;
            out.push_back(event);
        }
        return out;
    }
    std::vector<uint8_t> numbers(uint8_t status, int from = -1, int to = -1) const {
        std::vector<uint8_t> out;
        for (const capture::Event &event : of(status, from, to)) out.push_back((event.message >> 8) & 0x7F);
        return out;
    }
};

// 0, 0 (once from the chase list, once played), 1, ... count - 1, without `gone`.
std::vector<uint8_t> played_in_order(uint8_t count, const std::vector<uint8_t> &gone = {}) {
    std::vector<uint8_t> out{0};
    for (uint8_t i = 0; i < count; ++i)
        if (std::find(gone.begin(), gone.end(), i) == gone.end()) out.push_back(i);
    return out;
}

// The first short event of the track that play has yet to reach, as of the last
// tick: the one its cursor is on, unless a tick gets there first.
CMIDIEVENT *just_ahead(CMIDIFILE &song, uint16_t track) {
    const uint32_t now = song.GETSONGPOINTER();
    for (CMIDIEVENT *event = song.GETTRACK(track)->GETFIRSTEVENT(); event; event = event->GETNEXT())
        if (!event->ISLONG() && event->GETTIME() > now) return event;
    return nullptr;
}

// The system clock's timeGetTime, read without the platform clock's lock.
uint32_t clock_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Edit {
    std::chrono::milliseconds at;  // after PLAYSONG
    std::function<void(CMIDIFILE &)> change;
};

struct StressCase {
    const char *name;
    std::vector<std::vector<TimedEvent>> tracks;
    uint16_t repeat;
    std::vector<Edit> edits;
    std::function<void(const Played &)> check;
    uint32_t right_mark = NO_MARK;
};

// Plays the case's song from 0 and makes its edits; a repeating case is stopped
// after its last edit.
Played play_with_edits(const StressCase &c) {
    capture::Config config;
    config.outputs.push_back({"Port", false, false});
    capture::configure(config);
    CMIDIFILE song;
    EXPECT_TRUE(load(song, song_file(c.tracks)));
    NotifyWindow notify;
    Played run;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(song.PLAYSONG(notify.window, 0, 0, c.right_mark, c.repeat), 1);
    for (const Edit &edit : c.edits) {
        std::this_thread::sleep_until(start + edit.at);
        run.before.push_back(clock_ms());
        edit.change(song);
        run.after.push_back(clock_ms());
    }
    if (c.repeat) hl::midi::request_stop(false);
    MSG msg;
    while (song.ISPLAYING() && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    run.events = capture::events();
    run.notifications = notify.codes();
    capture::release();
    return run;
}

std::vector<StressCase> stress_cases() {
    std::vector<StressCase> cases;

    // A removed event may have gone out just before its removal, never after it.
    auto removed = std::make_shared<std::vector<std::pair<uint8_t, int>>>();
    auto take_ahead = [removed](CMIDIFILE &song, uint16_t track, int edit) {
        CMIDIEVENT *event = just_ahead(song, track);
        ASSERT_NE(event, nullptr);
        removed->push_back({event->MESSAGE[1], edit});
        event->REMOVEFROMLIST();
        event->DELETE();
    };
    cases.push_back({"events just ahead of the cursor are removed and deleted",
                     {bends(0xE0, 60, 10), bends(0xE1, 60, 10)},
                     0,
                     {{100ms, [=](CMIDIFILE &s) { take_ahead(s, 1, 0); }},
                      {200ms, [=](CMIDIFILE &s) { take_ahead(s, 1, 1); }},
                      {300ms, [=](CMIDIFILE &s) { take_ahead(s, 1, 2), take_ahead(s, 1, 2); }}},
                     [removed](const Played &run) {
                         EXPECT_EQ(run.numbers(0xE0), played_in_order(60));
                         std::vector<uint8_t> gone;
                         for (auto [number, edit] : *removed) {
                             const auto later = run.numbers(0xE1, edit);
                             EXPECT_EQ(std::count(later.begin(), later.end(), number), 0) << int{number};
                             const auto all = run.numbers(0xE1);
                             if (std::count(all.begin(), all.end(), number) == 0) gone.push_back(number);
                         }
                         EXPECT_EQ(run.numbers(0xE1), played_in_order(60, gone));
                         EXPECT_EQ(run.notifications.back(), hl::midi::NOTIFY_ENDED);
                     }});

    // At 625 bpm a tick is a millisecond; from tick 200 to 400 play runs four times as fast.
    cases.push_back({"SETSPEED and ADDTEMPO ahead of the cursor",
                     {bends(0xE0, 30, 20)},
                     0,
                     {{50ms,
                       [](CMIDIFILE &s) {
                           s.SETSPEED(625, 0);  // the tempo it has: a rewrite that changes nothing
                           s.SETSPEED(2500, 200);
                           const uint8_t back[3] = {0x01, 0x77, 0x00};
                           ASSERT_EQ(s.ADDTEMPO(s.GETTRACK(0)->ADDLONGEVENT(400, 0x51, back, 3)), 1);
                       }}},
                     [](const Played &run) {
                         const auto sent = run.of(0xE0);
                         EXPECT_EQ(run.numbers(0xE0), played_in_order(30));
                         ASSERT_FALSE(sent.empty());
                         const uint32_t span = sent.back().time_ms - sent.front().time_ms;
                         EXPECT_GE(span, 380u);  // 200 + 50 + 180 ms instead of 580
                         EXPECT_LE(span, 530u);
                     }});

    cases.push_back({"mute and solo",
                     {bends(0xE0, 60, 10), bends(0xE1, 60, 10)},
                     0,
                     {{100ms, [](CMIDIFILE &s) { s.GETTRACK(1)->SETMUTE(1); }},
                      {200ms, [](CMIDIFILE &s) { s.GETTRACK(1)->SETMUTE(0); }},
                      {300ms, [](CMIDIFILE &s) { s.GETTRACK(0)->SETSOLO(1); }},
                      {400ms, [](CMIDIFILE &s) { s.GETTRACK(0)->SETSOLO(0); }}},
                     [](const Played &run) {
                         EXPECT_EQ(run.numbers(0xE0), played_in_order(60));
                         EXPECT_TRUE(run.of(0xE1, 0, 1).empty());
                         EXPECT_TRUE(run.of(0xE1, 2, 3).empty());
                         // The silent track kept its place in time: it resumes near 200 ms.
                         const auto resumed = run.numbers(0xE1, 1, 2);
                         ASSERT_FALSE(resumed.empty());
                         EXPECT_GE(resumed.front(), 15);
                         EXPECT_FALSE(run.of(0xE1, 3).empty());
                     }});

    cases.push_back({"volume and device",
                     {bends(0xE0, 60, 10), bends(0xE1, 60, 10)},
                     0,
                     {{150ms, [](CMIDIFILE &s) { s.GETTRACK(1)->SETVOLUME(50, 0); }},
                      {300ms, [](CMIDIFILE &s) { s.GETTRACK(1)->SETDEVICE(PORT, 0); }}},
                     [](const Played &run) {
                         const auto volume = run.of(0xB0, -1, 1);
                         EXPECT_TRUE(std::any_of(volume.begin(), volume.end(), [](const capture::Event &e) {
                             return e.message == 0x3207B0u && e.device == MAPPER;
                         }));
                         for (const capture::Event &e : run.of(0xE1, -1, 1)) EXPECT_EQ(e.device, MAPPER);
                         const auto moved = run.of(0xE1, 1);
                         EXPECT_FALSE(moved.empty());
                         for (const capture::Event &e : moved) EXPECT_EQ(e.device, PORT);
                         for (const capture::Event &e : run.of(0xE0)) EXPECT_EQ(e.device, MAPPER);
                         EXPECT_EQ(run.numbers(0xE1), played_in_order(60));
                     }});

    // Each pass lasts 200 ms; the program change is chased at every restart.
    auto gone = std::make_shared<uint8_t>(0);
    std::vector<TimedEvent> program_and_bends{{0, {0xC0, 5}}};
    for (const TimedEvent &e : bends(0xE0, 20, 10, 10)) program_and_bends.push_back(e);
    cases.push_back({"a repeat under edits",
                     {program_and_bends},
                     1,
                     {{100ms, [](CMIDIFILE &s) { s.GETTRACK(0)->SETDEVICE(PORT, 0); }},
                      {330ms,
                       [gone](CMIDIFILE &s) {
                           CMIDIEVENT *event = just_ahead(s, 0);
                           ASSERT_NE(event, nullptr);
                           *gone = event->MESSAGE[1];
                           event->DELETE();
                       }},
                      {700ms, [](CMIDIFILE &) {}}},
                     [gone](const Played &run) {
                         const auto chased = run.of(0xC0, 0);
                         EXPECT_GE(chased.size(), 2u);
                         for (const capture::Event &e : chased) EXPECT_EQ(e.device, PORT);
                         for (const capture::Event &e : run.of(0xE0, 0)) EXPECT_EQ(e.device, PORT);
                         const auto later = run.numbers(0xE0, 1);
                         EXPECT_GE(later.size(), 20u);
                         EXPECT_EQ(std::count(later.begin(), later.end(), *gone), 0);
                         EXPECT_EQ(run.notifications.back(), hl::midi::NOTIFY_ENDED);
                     }});

    // The event the cursor waits for, moved to the front and moved later: heard once,
    // at its new place if play has yet to reach it, and nothing else replayed or skipped.
    auto moved = std::make_shared<std::array<uint8_t, 2>>();
    auto move_ahead = [moved](CMIDIFILE &song, uint16_t track, int32_t by) {
        CMIDIEVENT *event = just_ahead(song, track);
        ASSERT_NE(event, nullptr);
        (*moved)[track] = event->MESSAGE[1];
        event->SETTICKS(by < 0 ? 0 : event->TICKS + static_cast<uint32_t>(by));
    };
    cases.push_back(
        {"SETTICKS on the event a cursor waits for",
         {bends(0xE0, 40, 10, 10), bends(0xE1, 40, 10, 10)},
         0,
         {{105ms, [=](CMIDIFILE &s) { move_ahead(s, 0, -1); }}, {155ms, [=](CMIDIFILE &s) { move_ahead(s, 1, 55); }}},
         [moved](const Played &run) {
             const uint8_t front = (*moved)[0], later = (*moved)[1];
             // Gone out just before the edit, or never (it now lies behind play).
             std::vector<uint8_t> without(played_in_order(40)), sent_before(without);
             without.erase(std::find(without.begin() + 1, without.end(), front));
             EXPECT_THAT(run.numbers(0xE0), ::testing::AnyOf(without, sent_before));
             // Heard after the five it now follows; or, gone out just before, once more there.
             std::vector<uint8_t> after_five(played_in_order(40)), once_more;
             after_five.erase(std::find(after_five.begin() + 1, after_five.end(), later));
             after_five.insert(std::find(after_five.begin(), after_five.end(), later + 5) + 1, later);
             once_more = played_in_order(40);
             once_more.insert(std::find(once_more.begin(), once_more.end(), later + 5) + 1, later);
             EXPECT_THAT(run.numbers(0xE1), ::testing::AnyOf(after_five, once_more));
         }});

    // From tick 100 on, a tick is a quarter millisecond; deleting that tempo puts the
    // right mark at 420 ms, not 180, and the last bend (tick 400) is heard.
    std::vector<TimedEvent> fast_part = bends(0xE0, 21, 20);
    fast_part.insert(fast_part.begin() + 5, {100, {0xFF, 0x51, 0x03, 0x00, 0x5D, 0xC0}});
    cases.push_back({"deleting a tempo event",
                     {fast_part},
                     0,
                     {{50ms,
                       [](CMIDIFILE &s) {
                           CMIDIEVENT *tempo = s.GETTRACK(0)->GETFIRSTEVENT();
                           while (tempo && !(tempo->ISLONG() && tempo->TICKS == 100)) tempo = tempo->GETNEXT();
                           ASSERT_NE(tempo, nullptr);
                           tempo->DELETE();
                       }}},
                     [](const Played &run) {
                         const auto sent = run.of(0xE0);
                         EXPECT_EQ(run.numbers(0xE0), played_in_order(21));
                         ASSERT_FALSE(sent.empty());
                         EXPECT_GE(sent.back().time_ms - sent.front().time_ms, 380u);
                         EXPECT_EQ(run.notifications.back(), hl::midi::NOTIFY_ENDED);
                     },
                     420});

    // Each pass lasts 210 ms. A changed program and a bank select added at the front
    // are heard from the next pass on, not the state the first pass started with.
    cases.push_back({"changes heard on the next pass of a repeat",
                     {program_and_bends},
                     1,
                     {{100ms,
                       [](CMIDIFILE &s) {
                           CMIDITRACK *track = s.GETTRACK(0);
                           track->PROGRAMEVENT->SETDATA1(9);
                           ASSERT_NE(track->ADDSHORTEVENT(0, 0xB0, 0, 0, 3, 2), nullptr);
                       }},
                      {600ms, [](CMIDIFILE &) {}}},
                     [](const Played &run) {
                         const auto programs = run.of(0xC0, 0);
                         EXPECT_GE(programs.size(), 2u);
                         for (const capture::Event &e : programs) EXPECT_EQ(e.message, 0x09C0u);
                         const auto controllers = run.of(0xB0, 0);
                         EXPECT_GE(std::count_if(controllers.begin(), controllers.end(),
                                                 [](const capture::Event &e) { return e.message == 0x0300B0u; }),
                                   2);
                     }});

    // A load holds the engine's lock but lets the tick in every so many events, and
    // none of what it reads belongs to the song that plays.
    cases.push_back({"another song loads while one plays",
                     {bends(0xE0, 40, 10)},
                     0,
                     {{50ms,
                       [](CMIDIFILE &) {
                           std::vector<TimedEvent> many;
                           for (uint32_t i = 0; i < 20000; ++i)
                               many.push_back({i, {0xB0, static_cast<uint8_t>(i % 64), 1}});
                           CMIDIFILE other;
                           ASSERT_TRUE(load(other, song_file({many, many})));
                           EXPECT_EQ(other.GETTRACK(1)->EVENTCOUNT(), 20000u);
                       }}},
                     [](const Played &run) {
                         EXPECT_EQ(run.numbers(0xE0), played_in_order(40));
                         // Only the engine's own controller messages (91, 121, 123) reach the devices.
                         for (const capture::Event &e : run.of(0xB0)) EXPECT_GE((e.message >> 8) & 0x7F, 64u);
                         EXPECT_EQ(run.notifications.back(), hl::midi::NOTIFY_ENDED);
                     }});

    auto added = std::make_shared<CMIDITRACK *>(nullptr);
    cases.push_back({"a track inserted, then deleted, during repeated play",
                     {bends(0xE0, 20, 10)},
                     1,
                     {{50ms,
                       [added](CMIDIFILE &s) {
                           *added = s.INSERTNEWTRACK();
                           for (uint8_t i = 0; i < 10; ++i) (*added)->ADDSHORTEVENT(i * 10u, 0xE0, 5, i, 1, 2);
                       }},
                      {450ms, [added](CMIDIFILE &s) { EXPECT_EQ(s.DELETETRACK(*added), 1); }}},
                     [](const Played &run) {
                         // Play takes part with the tracks it started with; deleting one ends it.
                         EXPECT_TRUE(run.of(0xE5).empty());
                         const auto passes = run.numbers(0xE0, -1, 1);
                         EXPECT_EQ(std::vector<uint8_t>(passes.begin(), passes.begin() + 21), played_in_order(20));
                         EXPECT_GE(run.numbers(0xE0, 0, 1).size(), 20u);
                         EXPECT_TRUE(run.of(0xE0, 1).empty());
                         EXPECT_EQ(run.notifications.back(), hl::midi::NOTIFY_ENDED);
                     }});
    return cases;
}

TEST(PlaybackUnderEdits, EveryCaseSendsWhatTheEditedSongHolds) {
    for (const StressCase &c : stress_cases()) {
        SCOPED_TRACE(c.name);
        const Played run = play_with_edits(c);
        ASSERT_EQ(run.after.size(), c.edits.size());
        c.check(run);
    }
}

}  // namespace
