// A host that defines some of the platform's generic C names itself (as a program with a
// windowing layer of its own would) and exports them (-rdynamic). The platform library's
// own calls must still reach its own functions: CreateWindow sends WM_CREATE through the
// library's SendMessage, and PostMessage stamps the time from the library's clock.
#include <cstdio>

#include "platform/clock.h"
#include "platform/messages.h"

namespace {
int host_calls = 0;
constexpr DWORD kHostTime = 0x0DDBA11;
bool created = false;

LRESULT procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) created = true;
    return DefWindowProc(window, message, wparam, lparam);
}
}  // namespace

extern "C" int MessageBox(HWND, const char *, const char *, UINT) { return ++host_calls, 0; }
extern "C" LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return ++host_calls, 0; }
extern "C" DWORD timeGetTime() { return ++host_calls, kHostTime; }

int main() {
    WNDCLASS window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = "OwnNamesHost";
    if (RegisterClass(&window_class) == 0) return std::puts("RegisterClass failed"), 1;
    const HWND window = CreateWindow("OwnNamesHost", "host", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    if (window == 0 || !created) return std::puts("WM_CREATE did not reach the window through the library"), 1;
    PostMessage(window, WM_USER, 0, 0);
    MSG msg{};
    if (!PeekMessage(&msg, window, 0, 0, PM_REMOVE)) return std::puts("the posted message was lost"), 1;
    if (msg.time == kHostTime) return std::puts("PostMessage took the host's timeGetTime"), 1;
    DestroyWindow(window);
    if (host_calls != 0) return std::printf("the library called the host's functions %d times\n", host_calls), 1;
    return 0;
}
