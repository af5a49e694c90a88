// Window classes, windows, show states, system menus, hosts and message boxes.
#include <string>

#include "window_fixture.h"

namespace {

using Windows = window_test;

// Looks the item up by position, since separators have no command of their own to be found by. A
// separator gives an empty string.
std::string menu_text(HMENU menu, int position) {
    char text[64];
    GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// Pairs each command with its text in menu order, so a whole menu can be compared in one step.
std::vector<std::pair<UINT, std::string>> menu_items(HMENU menu) {
    std::vector<std::pair<UINT, std::string>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) items.emplace_back(GetMenuItemID(menu, i), menu_text(menu, i));
    return items;
}

TEST_F(Windows, ClassesAreUniqueByNameIgnoringCase) {
    WNDCLASS info{};
    info.lpfnWndProc = DefWindowProc;
    // The fixture has already registered "HlTestWindow"; this name differs from it in case alone,
    // so registering it must fail with 0.
    info.lpszClassName = "hltestwindow";
    EXPECT_EQ(RegisterClass(&info), 0);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
    const HWND w = make_window();
    ASSERT_NE(w, 0);
    EXPECT_FALSE(UnregisterClass(class_name, 0)) << "a class in use stays";
    char name[32];
    // The result is the length of "HlTestWindow", 12 characters without the terminator.
    EXPECT_EQ(GetClassName(w, name, sizeof name), 12);
    EXPECT_STREQ(name, class_name);
    EXPECT_NE(CreateWindow("static", "label", 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0) << "static text is built in";
}

TEST_F(Windows, ExtraBytesHoldPointersIn4ByteSlots) {
    int payload = 5;
    const HWND w = make_window();
    ASSERT_NE(w, 0);
    const auto pointer = reinterpret_cast<LONG_PTR>(&payload);
    // The call returns the former value of the slot, which is zero in a new window.
    EXPECT_EQ(SetWindowLong(w, 4, pointer), 0);
    // The fixture asks for 8 extra bytes, so the slots are at 0 and 4. A pointer stored at offset
    // 4 comes back whole even where it is wider than 4 bytes.
    EXPECT_EQ(GetWindowLong(w, 4), pointer);
    EXPECT_EQ(GetWindowLong(w, 8), 0) << "past the 8 extra bytes";
    EXPECT_EQ(SetWindowLong(w, 8, 1), 0);
    EXPECT_EQ(GetWindowLong(w, 2), 0) << "not a slot";
    EXPECT_EQ(GetWindowLong(0, 0), 0);
}

LRESULT refusing_create(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCT *>(lparam);
        // The pointed-to number is stored and not the pointer, which may mean nothing once
        // creation is over. The entry is logged as WM_USER so the test can find it.
        log_of_messages().push_back({window, WM_USER, 0, *static_cast<int *>(create->lpCreateParams), 0});
        // A result of -1 from WM_CREATE refuses the window. Other messages go on to
        // recording_proc, which is how the WM_DESTROY below gets into the log.
        return -1;
    }
    return recording_proc(window, message, wparam, lparam);
}

TEST_F(Windows, ACreateRefusedByTheProcedureGivesNoWindow) {
    WNDCLASS info{};
    info.lpfnWndProc = refusing_create;
    info.lpszClassName = "HlRefusing";
    ASSERT_NE(RegisterClass(&info), 0);
    int payload = 42;
    EXPECT_EQ(CreateWindow("HlRefusing", "", 0, 0, 0, 0, 0, 0, 0, 0, &payload), 0);
    ASSERT_EQ(messages(WM_USER).size(), 1u);
    EXPECT_EQ(messages(WM_USER)[0].lparam, 42) << "WM_CREATE carried the create parameter";
    EXPECT_EQ(messages(WM_DESTROY).size(), 1u);
    EXPECT_TRUE(hl::platform::top_level_windows().empty());
    // The fixture's TearDown removes its own class and no other, so this one is unregistered here.
    UnregisterClass("HlRefusing", 0);
}

TEST_F(Windows, CloseDestroysTheWindowWithItsOwnedWindowsAndTimers) {
    const HWND owner = make_window();
    const HWND owned = make_window(WS_OVERLAPPEDWINDOW, owner);
    SetTimer(owner, 1, 10, nullptr);
    EXPECT_EQ(GetParent(owned), owner);
    // recording_proc hands WM_CLOSE on to DefWindowProc, and that default handling destroys the
    // window.
    EXPECT_EQ(SendMessage(owner, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    const auto destroyed = messages(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u);
    // The owned window receives its WM_DESTROY before its owner does.
    EXPECT_EQ(destroyed[0].window, owned);
    // The owner's timer was the one running, so no deadline may be left once the owner is gone.
    EXPECT_FALSE(hl::platform::next_timer_deadline().has_value());
    // From here on the handle is stale: destroying, sending and using it as an owner must all fail
    // without reaching a window.
    EXPECT_FALSE(DestroyWindow(owner));
    EXPECT_EQ(SendMessage(owner, WM_USER, 0, 0), 0);
    EXPECT_EQ(CreateWindow(class_name, "", 0, 0, 0, 0, 0, owner, 0, 0, nullptr), 0) << "owner is gone";
}

TEST_F(Windows, SystemMenuCanBeEditedAsThePlaybackWindowsDo) {
    const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    HMENU menu = GetSystemMenu(w, FALSE);
    ASSERT_NE(menu, 0);
    const std::vector<std::pair<UINT, std::string>> fresh = {{SC_RESTORE, "&Restore"},
                                                             {SC_MOVE, "&Move"},
                                                             {SC_SIZE, "&Size"},
                                                             {SC_MINIMIZE, "Mi&nimize"},
                                                             {SC_MAXIMIZE, "Ma&ximize"},
                                                             {0, ""},
                                                             {SC_CLOSE, "&Close"},
                                                             {0, ""},
                                                             {SC_TASKLIST, "S&witch To..."}};
    EXPECT_EQ(menu_items(menu), fresh);

    // These are deleted by command, so the changing positions do not matter.
    for (UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_TASKLIST})
        EXPECT_TRUE(DeleteMenu(menu, command, MF_BYCOMMAND));
    // Walks from the last item to the first, because removing an item moves down the ones after
    // it; going upwards would skip the next item.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
            RemoveMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, 2, "&Start Playing");
    AppendMenu(menu, MF_STRING, 4, "&Mute");
    EXPECT_EQ(menu_items(menu),
              (std::vector<std::pair<UINT, std::string>>{
                  {SC_MOVE, "&Move"}, {SC_CLOSE, "&Close"}, {0, ""}, {2, "&Start Playing"}, {4, "&Mute"}}));

    // The command changes with the text: the item found as 2 is now 3, and the calls below have to
    // use 3.
    EXPECT_TRUE(ModifyMenu(menu, 2, MF_BYCOMMAND, 3, "&Stop Playing"));
    EXPECT_EQ(menu_text(menu, 3), "&Stop Playing");
    // EnableMenuItem and CheckMenuItem return the state before the change, so both first calls
    // report the plain state.
    EXPECT_EQ(EnableMenuItem(menu, 3, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(CheckMenuItem(menu, 4, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(menu, 4, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(menu, 2, MF_BYCOMMAND), -1) << "command 2 was replaced";
    EXPECT_EQ(GetMenuItemID(menu, 99), 0xFFFF);
    EXPECT_EQ(GetMenuItemCount(0), -1);

    EXPECT_EQ(hl::platform::prepare_system_menu(w), menu);
    // Preparing the menu sends WM_INITMENUPOPUP to the window, its chance to adjust the items
    // before they are shown.
    const auto popups = messages(WM_INITMENUPOPUP);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].wparam, menu);
    EXPECT_EQ(HIWORD(static_cast<DWORD>(popups[0].lparam)), 1) << "marked as the system menu";

    // TRUE throws the edited menu away and returns no handle; the next call with FALSE builds the
    // standard menu again.
    EXPECT_EQ(GetSystemMenu(w, TRUE), 0);
    EXPECT_EQ(menu_items(GetSystemMenu(w, FALSE)), fresh);
}

TEST_F(Windows, ARefusedQueryOpenKeepsTheWindowAnIcon) {
    const HWND owner = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const HWND icon = make_window(WS_OVERLAPPEDWINDOW | WS_MINIMIZE, owner);
    // ShowWindow returns whether the window was visible before the call, not whether it worked;
    // the icon was hidden until now.
    EXPECT_FALSE(ShowWindow(icon, SW_SHOWMINNOACTIVE));
    EXPECT_TRUE(IsIconic(icon));
    EXPECT_TRUE(IsWindowVisible(icon));

    // Slot 0 is what recording_proc answers to WM_QUERYOPEN, so FALSE makes the window refuse to
    // open.
    SetWindowLong(icon, 0, FALSE);
    EXPECT_TRUE(ShowWindow(icon, SW_RESTORE));
    EXPECT_TRUE(IsIconic(icon));
    SendMessage(icon, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsIconic(icon));
    // One question came from ShowWindow and one from the SC_RESTORE system command; both ways have
    // to ask.
    EXPECT_EQ(messages(WM_QUERYOPEN).size(), 2u);

    SetWindowLong(icon, 0, TRUE);
    ShowWindow(icon, SW_RESTORE);
    EXPECT_FALSE(IsIconic(icon));

    // The owner going to an icon and back tells the windows it owns.
    log_of_messages().clear();
    // The owner is asked as well when it is restored, so its slot must allow it.
    SetWindowLong(owner, 0, TRUE);
    ShowWindow(owner, SW_MINIMIZE);
    ShowWindow(owner, SW_RESTORE);
    const auto shows = messages(WM_SHOWWINDOW);
    ASSERT_EQ(shows.size(), 2u);
    // The time is taken from the entry itself, which leaves it out of the comparison.
    EXPECT_EQ(shows[0], (received{icon, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING, shows[0].time}));
    EXPECT_EQ(shows[1], (received{icon, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING, shows[1].time}));
}

TEST_F(Windows, HostsAreToldOfTopLevelWindowsAndCanFindThem) {
    std::vector<std::pair<HWND, hl::platform::window_change>> changes;
    // The observer refers to the local list; the fixture clears it in TearDown before it destroys
    // the remaining windows.
    hl::platform::set_window_observer([&](HWND w, hl::platform::window_change c) { changes.emplace_back(w, c); });
    const HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowText(w, "Harborlark Sound");
    char text[8];
    // Eight bytes hold seven characters and the terminator.
    EXPECT_EQ(GetWindowText(w, text, sizeof text), 7) << "cut to the buffer";
    EXPECT_STREQ(text, "Harborl");
    EXPECT_EQ(FindWindow("HLTESTWINDOW", nullptr), w);
    EXPECT_EQ(FindWindow(nullptr, "Harborlark Sound"), w);
    // When both names are given, both have to match; the right class alone is not enough.
    EXPECT_EQ(FindWindow("HlTestWindow", "other"), 0);
    DestroyWindow(w);
    using c = hl::platform::window_change;
    // The exact order is checked: created comes before shown, and destroyed is the last report.
    EXPECT_EQ(changes,
              (std::vector<std::pair<HWND, c>>{{w, c::created}, {w, c::shown}, {w, c::text}, {w, c::destroyed}}));
}

TEST_F(Windows, MessageBoxesGoToTheHookOrAnswerTheirDefaultButton) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(0, "Sorry! Nothing to Save!", "The Harborlark Recorder", MB_OK), IDOK);
    // With MB_DEFBUTTON2 the default of a Yes/No box is its second button, No.
    EXPECT_EQ(MessageBox(0, "Stop?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "The Harborlark Recorder: Sorry! Nothing to Save!\nQ: Stop?\n");

    std::string shown;
    hl::platform::set_message_box_hook([&](HWND, const std::string &text, const std::string &caption, UINT) {
        shown = caption + "|" + text;
        // The hook's result becomes the result of MessageBox, here IDCANCEL.
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBox(0, "text", nullptr, MB_OKCANCEL), IDCANCEL);
    // A null caption reaches the hook as "Error".
    EXPECT_EQ(shown, "Error|text");
    // The hook refers to a local string and the fixture does not clear this hook, so it has to be
    // removed here.
    hl::platform::set_message_box_hook(nullptr);
}

}  // namespace
