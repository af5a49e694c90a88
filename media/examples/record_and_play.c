/* An outside host of the recorder interface, in plain C: it records a second from the
 * sound card, plays it, saves it, loads the saved file back and reads its play time,
 * all through the HLREC calls. It stops at the first call that fails.
 * Usage: media_example_host DIRECTORY (where it saves). */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "common/status.h"
#include "media/hlmedia.h"
#include "platform/messages.h"

enum {
    ENTRY_ID = 1,
    NOTIFY = WM_USER + 2,
    RECORDING_ENDED = 1,
    PLAYBACK_ENDED = 256,
    GIVE_UP_TIMER = 77,
    GIVE_UP_MS = 20000
};

/* Runs the loop until the entry's stop message with `reason` arrives; 0 when the
 * give-up timer comes first or cannot be set. */
static int wait_for_stop(HWND window, WPARAM reason) {
    MSG msg;
    int stopped = 0;
    if (!SetTimer(window, GIVE_UP_TIMER, GIVE_UP_MS, NULL)) {
        printf("%-28s failed\n", "give-up timer");
        return 0;
    }
    while (GetMessage(&msg, 0, 0, 0)) {
        if (msg.hwnd == window && msg.message == NOTIFY && msg.lParam == ENTRY_ID && msg.wParam == reason) {
            stopped = 1;
            break;
        }
        if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == GIVE_UP_TIMER) {
            printf("%-28s no stop message within %d ms\n", "wait", GIVE_UP_MS);
            break;
        }
        DispatchMessage(&msg);
    }
    KillTimer(window, GIVE_UP_TIMER);
    return stopped;
}

static int check(const char *what, uint16_t status) {
    printf("%-28s status %u\n", what, status);
    return status == STATUS_OK;
}

static int expect_busy(const char *what, HWND window, uint16_t expected) {
    const uint16_t busy = HLRECISBUSY(window, ENTRY_ID);
    printf("%-28s busy %u\n", what, busy);
    return busy == expected;
}

static int set_parameter(HWND window, uint16_t type, int32_t value) {
    RecorderParameter parameter;
    memset(&parameter, 0, sizeof parameter);
    parameter.type = type;
    parameter.value = value;
    return HLRECSETPARAMETER(window, ENTRY_ID, &parameter);
}

/* The calls in order; 0 at the first that fails. */
static int record_play_save_load(HWND window, char *path) {
    MediaLocator locator;
    RecorderParameter play_time;

    if (!check("notify message", set_parameter(window, PARAM_NOTIFY_MESSAGE, NOTIFY)) ||
        !check("time limit 1 s", set_parameter(window, PARAM_TIME_LIMIT, 1000)) ||
        !check("quality Good", set_parameter(window, PARAM_QUALITY, 2)) ||
        !check("record", HLRECRECORD(window, ENTRY_ID, 1)) || !expect_busy("recording", window, HLREC_RECORDING) ||
        !wait_for_stop(window, RECORDING_ENDED) || !check("play", HLRECPLAY(window, ENTRY_ID, 1)) ||
        !expect_busy("playing", window, HLREC_PLAYING) || !wait_for_stop(window, PLAYBACK_ENDED))
        return 0;

    memset(&locator, 0, sizeof locator);
    locator.kind = SAVE_FILE;
    locator.data = path;
    locator.size = (uint32_t)strlen(path);
    if (!check("save", HLRECSAVE(window, ENTRY_ID, &locator))) return 0;
    if (locator.file_type != FILE_LBR) {
        printf("%-28s file type %u, not LBR\n", "saved", locator.file_type);
        return 0;
    }

    locator.kind = SOURCE_FILE;
    if (!check("load the saved file", HLRECLOAD(window, ENTRY_ID, &locator))) return 0;
    memset(&play_time, 0, sizeof play_time);
    play_time.type = PARAM_PLAY_TIME;
    if (!check("play time", HLRECGETPARAMETER(window, ENTRY_ID, &play_time))) return 0;
    printf("saved %s, %ld ms\n", path, (long)play_time.value);
    return play_time.value > 0;
}

int main(int argc, char **argv) {
    char path[1024];
    HWND window;
    int ok;

    if (argc != 2 || snprintf(path, sizeof path, "%s/example.lbr", argv[1]) >= (int)sizeof path) {
        fprintf(stderr, "usage: media_example_host DIRECTORY\n");
        return 2;
    }
    window = CreateWindow("STATIC", "Example host", 0, 0, 0, 10, 10, 0, 0, 0, NULL);
    if (!window) {
        fprintf(stderr, "example host: no window\n");
        return 1;
    }
    ok = check("create entry", HLRECCREATEPDB(window, ENTRY_ID, 0));
    if (ok) {
        ok = record_play_save_load(window, path);
        HLRECDESTROYPDB(window, ENTRY_ID);
    }
    DestroyWindow(window);
    printf("%s\n", ok ? "example host: all calls succeeded" : "example host: a call failed");
    return ok ? 0 : 1;
}
