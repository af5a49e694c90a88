/* A plain-C host of the MPEG decoder library that presents its settings dialog and its
 * message boxes itself, through the C registrations, declared by the installed headers.
 * Exits 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "decoder/decoder_types.h"
#include "platform/messages.h"

/* The settings dialog's radio buttons. */
enum { ITEM_FULL = 600, ITEM_QUARTER = 602 };

/* What the two hooks saw. They reach it through the context pointer given at registration, and
   main reads it once the library call has returned. */
struct Seen {
    int presented, full_enabled, quarter_checked, ended, boxes;
    char caption[64], box_text[256], box_caption[64];
};

/* Passes the result through so that main can fold it into its total with &=. A failed check
   therefore doesn't stop the later ones. */
static int check(const char *what, int ok) {
    printf("%-44s %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

static const DecoderDialogButton *find(const DecoderDialogButton *buttons, int count, int16_t id) {
    for (int i = 0; i < count; ++i)
        if (buttons[i].id == id) return &buttons[i];
    return NULL;
}

/* Opened at Half with Quick: Full stays enabled. Chooses Quarter, then OK. */
static void present_dialog(void *context, HWND owner, const char *caption) {
    struct Seen *seen = context;
    DecoderDialogButton buttons[16];
    int count;
    (void)owner;
    seen->presented++;
    snprintf(seen->caption, sizeof seen->caption, "%s", caption);
    count = GETSETTINGSDIALOGBUTTONS(buttons, 16);
    seen->full_enabled = count == 11 && find(buttons, count, ITEM_FULL)->enabled;
    HICONFIGSOUNDDLG(0, WM_COMMAND, ITEM_QUARTER, 0);
    count = GETSETTINGSDIALOGBUTTONS(buttons, 16);
    seen->quarter_checked = find(buttons, count, ITEM_QUARTER)->checked;
    HICONFIGSOUNDDLG(0, WM_COMMAND, IDOK, 0);
    seen->ended = SETTINGSDIALOGENDED();
}

static int present_box(void *context, HWND owner, const char *text, const char *caption, UINT type) {
    struct Seen *seen = context;
    (void)owner;
    (void)type;
    seen->boxes++;
    snprintf(seen->box_text, sizeof seen->box_text, "%s", text);
    snprintf(seen->box_caption, sizeof seen->box_caption, "%s", caption);
    return IDOK;
}

int main(void) {
    /* A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
       place. */
    char home[] = "/tmp/hl-decoder-c-host-XXXXXX";
    struct Seen seen;
    int32_t *first = NULL, *second = NULL;
    int ok = 1;

    if (mkdtemp(home) == NULL) return 1;
    /* Both variables are set before the first library call, so they are in place whenever the
       library reads them. */
    setenv("XDG_CONFIG_HOME", home, 1);
    setenv("HARBORLARK_AUDIO", "virtual", 1);
    memset(&seen, 0, sizeof seen);

    SETSETTINGSDIALOGHOOK(present_dialog, &seen);
    SETMESSAGEBOXHOOK(present_box, &seen);
    /* Sets the state the dialog opens with, so it has to come before CONFIGSOUND, which runs
       present_dialog. */
    SETDECODE((DecodeSettings){1, 3, 0});
    ok &= check("CONFIGSOUND ends with OK", CONFIGSOUND(0) == 1);
    ok &= check("the host presented the dialog", seen.presented == 1);
    ok &= check("its caption", strcmp(seen.caption, "Audio Decode Settings") == 0);
    ok &= check("Full enabled at Half with Quick", seen.full_enabled);
    ok &= check("Quarter chosen", seen.quarter_checked);
    ok &= check("ended after OK", seen.ended);
    /* With no dialog open the count is 0, and a null buffer is accepted when the room is 0. */
    ok &= check("no dialog open afterwards", GETSETTINGSDIALOGBUTTONS(NULL, 0) == 0);

    ok &= check("a missing file is refused", LOADSYNCSOUND("missing.mp2", 0, 0, &first, &second, 0, 0) == -4);
    ok &= check("the host showed one box", seen.boxes == 1);
    ok &= check("its caption", strcmp(seen.box_caption, "MPEG Audio Error") == 0);
    ok &= check("its text", strcmp(seen.box_text, "Unable to open file missing.mp2!") == 0);

    /* Taking the presenter away changes the result of CONFIGSOUND from 1, as after OK, to 0. */
    SETSETTINGSDIALOGHOOK(NULL, NULL);
    ok &= check("without a presenter CONFIGSOUND closes", CONFIGSOUND(0) == 0);

    {
        char path[128];
        snprintf(path, sizeof path, "%s/harborlark/QMSOUND.INI", home);
        /* rmdir removes only empty directories, so the settings file goes first, then its folder,
           then the temporary directory. The results are ignored and don't affect the exit code. */
        remove(path);
        snprintf(path, sizeof path, "%s/harborlark", home);
        rmdir(path);
        rmdir(home);
    }
    return ok ? 0 : 1;
}
