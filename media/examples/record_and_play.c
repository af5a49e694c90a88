/* An outside host of the recorder interface, in plain C: it records a second from the
 * sound card, plays it, saves it, loads the saved file back and reads its play time,
 * all through the HLREC calls. Usage: media_example_host DIRECTORY (where it saves). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "media/hlmedia.h"

/* The platform calls this host makes: a window for the entry and a message loop. */
typedef struct {
    int16_t x, y;
} POINT;
typedef struct {
    uint16_t hwnd;
    uint16_t message;
    uint16_t wParam;
    intptr_t lParam;
    uint32_t time;
    POINT pt;
} MSG;
uint16_t CreateWindow(const char *class_name, const char *caption, uint32_t style, int16_t x, int16_t y,
                      int16_t width, int16_t height, uint16_t parent, uint16_t menu, uint16_t instance,
                      void *param);
int16_t DestroyWindow(uint16_t window);
int16_t GetMessage(MSG *msg, uint16_t window, uint16_t first, uint16_t last);
intptr_t DispatchMessage(const MSG *msg);
uint16_t SetTimer(uint16_t window, uint16_t id, uint16_t elapse, void *procedure);
int16_t KillTimer(uint16_t window, uint16_t id);

enum { ENTRY_ID = 1, NOTIFY = 1026, WM_TIMER = 0x0113, GIVE_UP_TIMER = 77, GIVE_UP_MS = 20000 };

/* Runs the loop until the entry's stop message with `reason` arrives (1 recording
 * ended, 256 playback ended); 0 when the give-up timer comes first. */
static int wait_for_stop(uint16_t window, uint16_t reason) {
    MSG msg;
    SetTimer(window, GIVE_UP_TIMER, GIVE_UP_MS, NULL);
    while (GetMessage(&msg, 0, 0, 0)) {
        if (msg.hwnd == window && msg.message == NOTIFY && msg.lParam == ENTRY_ID && msg.wParam == reason) {
            KillTimer(window, GIVE_UP_TIMER);
            return 1;
        }
        if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == GIVE_UP_TIMER) break;
        DispatchMessage(&msg);
    }
    KillTimer(window, GIVE_UP_TIMER);
    return 0;
}

static int check(const char *what, uint16_t status) {
    printf("%-28s status %u\n", what, status);
    return status == 0;
}

static int set_parameter(uint16_t window, uint16_t type, int32_t value) {
    RecorderParameter parameter;
    memset(&parameter, 0, sizeof parameter);
    parameter.type = type;
    parameter.value = value;
    return HLRECSETPARAMETER(window, ENTRY_ID, &parameter);
}

int main(int argc, char **argv) {
    char path[1024];
    MediaLocator locator;
    RecorderParameter play_time;
    uint16_t window;
    int ok = 1;

    if (argc != 2 || snprintf(path, sizeof path, "%s/example.lbr", argv[1]) >= (int)sizeof path) {
        fprintf(stderr, "usage: media_example_host DIRECTORY\n");
        return 2;
    }
    window = CreateWindow("STATIC", "Example host", 0, 0, 0, 10, 10, 0, 0, 0, NULL);
    if (!window || !check("create entry", HLRECCREATEPDB(window, ENTRY_ID, 0))) return 1;

    ok &= check("notify message", set_parameter(window, PARAM_NOTIFY_MESSAGE, NOTIFY));
    ok &= check("time limit 1 s", set_parameter(window, PARAM_TIME_LIMIT, 1000));
    ok &= check("quality Good", set_parameter(window, PARAM_QUALITY, 2));
    ok &= check("record", HLRECRECORD(window, ENTRY_ID, 1));
    ok &= HLRECISBUSY(window, ENTRY_ID) == HLREC_RECORDING;
    ok &= wait_for_stop(window, 1);
    ok &= check("play", HLRECPLAY(window, ENTRY_ID, 1));
    ok &= HLRECISBUSY(window, ENTRY_ID) == HLREC_PLAYING;
    ok &= wait_for_stop(window, 256);

    memset(&locator, 0, sizeof locator);
    locator.kind = SAVE_FILE;
    locator.data = path;
    locator.size = (uint32_t)strlen(path);
    ok &= check("save", HLRECSAVE(window, ENTRY_ID, &locator));
    ok &= locator.file_type == FILE_LBR;

    locator.kind = SOURCE_FILE;
    ok &= check("load the saved file", HLRECLOAD(window, ENTRY_ID, &locator));
    memset(&play_time, 0, sizeof play_time);
    play_time.type = PARAM_PLAY_TIME;
    ok &= check("play time", HLRECGETPARAMETER(window, ENTRY_ID, &play_time));
    printf("saved %s, %ld ms\n", path, (long)play_time.value);
    ok &= play_time.value > 0;

    HLRECDESTROYPDB(window, ENTRY_ID);
    DestroyWindow(window);
    printf("%s\n", ok ? "example host: all calls succeeded" : "example host: a call failed");
    return ok ? 0 : 1;
}
