// The message queue and window timers on the platform clock.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;

// Drives the message queue, window timers and scheduled callbacks, and checks what arrives, in
// which order and at which clock value. Unless a test switches to the system clock, time starts at
// 1000 and moves through advance_clock, which delivers the work that falls due on the way. Window
// messages reach the fixture's log through recording_proc and are read back with messages(), while
// record_timer, a plain function that can capture nothing, appends to one static list. That list
// outlives a test, so a test that reads it clears it first.
std::vector<std::pair<DWORD, UINT>> &timer_procedure_calls() {
    static std::vector<std::pair<DWORD, UINT>> calls;
    return calls;
}

void record_timer(HWND, UINT, UINT id, DWORD time) { timer_procedure_calls().emplace_back(time, id); }

using Loop = window_test;

TEST_F(Loop, ManualClockFiresTimersInTimeOrderWithTheClockAtEachMoment) {
    timer_procedure_calls().clear();
    const HWND w = make_window();
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7);
    // With no window and id 0 the call picks the id itself, so the returned value is the one the
    // procedure receives and KillTimer needs.
    const UINT loop_timer = SetTimer(0, 0, 55, record_timer);
    ASSERT_NE(loop_timer, 0);

    // From 1000, the 55 ms timer falls due at 1055, 1110, 1165 and 1220 and the 100 ms timer at
    // 1100 and 1200. Each delivery carries its own due time, not the final 1230.
    hl::platform::advance_clock(230);
    EXPECT_EQ(timeGetTime(), 1230u);
    const std::vector<std::pair<DWORD, UINT>> procedure_calls = {
        {1055, loop_timer}, {1110, loop_timer}, {1165, loop_timer}, {1220, loop_timer}};
    EXPECT_EQ(timer_procedure_calls(), procedure_calls);
    const std::vector<received> window_timers = {{w, WM_TIMER, 7, 0, 1100}, {w, WM_TIMER, 7, 0, 1200}};
    EXPECT_EQ(messages(WM_TIMER), window_timers);

    // Setting an existing timer restarts it; a killed one stays quiet.
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7);
    EXPECT_TRUE(KillTimer(0, loop_timer));
    // The restart at 1230 moves the next tick to 1330. Without it the tick due at 1300 would
    // already show here, at 1320.
    hl::platform::advance_clock(90);
    EXPECT_EQ(messages(WM_TIMER).size(), 2u);
    hl::platform::advance_clock(10);
    EXPECT_EQ(messages(WM_TIMER).back().time, 1330u);
    EXPECT_EQ(timer_procedure_calls().size(), 4u);
    EXPECT_FALSE(KillTimer(0, loop_timer));
}

LRESULT reposting_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Posting only queues the message, so WM_TIMER is still recorded before it.
    if (message == WM_TIMER) PostMessage(window, WM_USER + 1, wparam, 0);
    return recording_proc(window, message, wparam, lparam);
}

TEST_F(Loop, MessagesPostedByATimerAreHandledBeforeTheNextTick) {
    const HWND w = make_window();
    SetWindowLong(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(reposting_proc));
    // The whole log is compared below, so entries from before this point have to go.
    log_of_messages().clear();
    SetTimer(w, 1, 55, nullptr);
    PostMessage(w, WM_USER + 2, 0, 0);
    // WM_USER + 2 is already waiting and goes first. The ticks at 1055 and 1110 follow, and the
    // message each one posts is handled before the clock moves on.
    hl::platform::advance_clock(110);
    std::vector<UINT> order;
    for (const auto &r : log_of_messages()) order.push_back(r.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2, WM_TIMER, WM_USER + 1, WM_TIMER, WM_USER + 1}));
}

TEST_F(Loop, ScheduledCallbacksRunInOrderBeforeTimersDueAtTheSameTime) {
    const HWND w = make_window();
    SetTimer(w, 1, 50, nullptr);
    std::vector<std::pair<DWORD, int>> calls;
    hl::platform::schedule_at(1050, [&] { calls.emplace_back(timeGetTime(), 2); });
    hl::platform::schedule_at(1020, [&] {
        calls.emplace_back(timeGetTime(), 1);
        // Added while the clock is on its way from 1020 to 1050. Its time is still ahead, so it
        // runs within the same advance, before the callback due at 1050.
        hl::platform::schedule_at(1030, [&] { calls.emplace_back(timeGetTime(), 3); });
    });
    const uint32_t cancelled = hl::platform::schedule_at(1040, [&] { calls.emplace_back(timeGetTime(), 99); });
    hl::platform::cancel_scheduled(cancelled);
    hl::platform::cancel_scheduled(12345);  // unknown ids are ignored

    hl::platform::advance_clock(50);
    EXPECT_EQ(calls, (std::vector<std::pair<DWORD, int>>{{1020, 1}, {1030, 3}, {1050, 2}}));
    ASSERT_EQ(messages(WM_TIMER).size(), 1u) << "the timer at 1050 fires after the callback due then";
    EXPECT_EQ(messages(WM_TIMER)[0].time, 1050u);
}

TEST_F(Loop, AMessagePostedFromAnotherThreadWakesGetMessage) {
    // Atomic because the hook can run on the thread that posts.
    std::atomic<int> wakes = 0;
    hl::platform::set_wake_callback([&] { ++wakes; });
    const HWND w = make_window();
    std::thread poster([w] {
        std::this_thread::sleep_for(20ms);
        PostMessage(w, WM_USER + 5, 3, 4);
    });
    MSG msg{};
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    poster.join();
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_EQ(msg.lParam, 4);
    EXPECT_GE(wakes.load(), 1);
    DispatchMessage(&msg);
    EXPECT_EQ(messages(WM_USER + 5).size(), 1u);
}

// The owner of a hook may go away once it has removed the hook.
TEST_F(Loop, RemovingTheWakeHookWaitsForACallThatIsRunning) {
    std::atomic<bool> entered = false, finished = false;
    hl::platform::set_wake_callback([&] {
        entered = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread poster([] { PostMessage(0, WM_USER, 0, 0); });
    while (!entered) std::this_thread::yield();
    // The hook is running on the poster's thread by now and writes to locals of this test, so this
    // call has to block until the hook returns. Coming back early would find finished still false.
    hl::platform::set_wake_callback(nullptr);
    EXPECT_TRUE(finished);
    poster.join();
}

TEST_F(Loop, RunReturnsTheExitCodeOfAQuitPostedFromAnotherThread) {
    const HWND w = make_window();
    std::thread poster([w] {
        PostMessage(w, WM_USER + 1, 0, 0);
        // The pause gives run time to handle the first message and go back to waiting, so that the
        // quit has to wake it.
        std::this_thread::sleep_for(20ms);
        PostQuitMessage(3);
    });
    EXPECT_EQ(hl::platform::run(), 3);
    poster.join();
    EXPECT_EQ(messages(WM_USER + 1).size(), 1u);
}

TEST_F(Loop, PeekFiltersAndLeavesMessagesUnlessToldToRemove) {
    const HWND a = make_window();
    const HWND b = make_window();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostMessage(0, WM_USER + 3, 0, 0);
    MSG msg{};
    // The filter on b passes over the older message for a. PM_NOREMOVE leaves the match queued,
    // which is why it turns up again as the last message below.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, 0);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0)) << "no such window";
}

TEST_F(Loop, PumpDispatchesWhatIsWaitingAndReportsQuit) {
    const HWND w = make_window();
    SetTimer(w, 1, 10, nullptr);
    EXPECT_EQ(hl::platform::next_timer_deadline(), 1010u);
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 2, 0, 0);
    auto result = hl::platform::pump_pending();
    // The clock still reads 1000, so the timer due at 1010 adds nothing and just the two posted
    // messages count.
    EXPECT_EQ(result.dispatched, 2u);
    EXPECT_FALSE(result.quit);

    PostQuitMessage(9);
    result = hl::platform::pump_pending();
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(result.exit_code, 9);
}

TEST_F(Loop, SystemClockTimersAndCallbacksComeDueByThemselves) {
    hl::platform::use_system_clock();
    const HWND w = make_window();
    SetTimer(w, 4, 15, nullptr);
    MSG msg{};
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 4);
    KillTimer(w, 4);

    std::promise<std::thread::id> ran;
    // This thread waits on the future and pumps no messages meanwhile, so the callback can
    // complete only on another thread.
    hl::platform::schedule_at(timeGetTime() + 10, [&] { ran.set_value(std::this_thread::get_id()); });
    auto done = ran.get_future();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_NE(done.get(), std::this_thread::get_id());
}

TEST_F(Loop, DispatchCallsOnlyProceduresOfLiveTimers) {
    timer_procedure_calls().clear();
    // The lParam holds a real procedure address, but no live timer has id 1, so dispatching must
    // not call it.
    MSG forged{0, WM_TIMER, 1, reinterpret_cast<LPARAM>(record_timer), 0, {}};
    DispatchMessage(&forged);
    EXPECT_TRUE(timer_procedure_calls().empty());
    EXPECT_EQ(DispatchMessage(nullptr), 0);
    EXPECT_FALSE(GetMessage(nullptr, 0, 0, 0));
}

}  // namespace
