// The self-contained player's exports of a decoder library, compiled once
// into each with HL_DECODER_NAMESPACE naming it. No exception leaves an export.
#include "common/guard.h"
#include "decoder/decoder_front.h"
#include "decoder/front/error_box.h"
#include "decoder/player/file_to_file.h"
#include "decoder/front/library_front.h"
#include "decoder/player/library_player.h"
#include "decoder/player/settings_dialog.h"

using hl::guarded;
using hl::decoder::library_services;

namespace HL_DECODER_NAMESPACE {

// The addresses stored through first and second point into the player's own fields, which live as
// long as the library's services, so the caller can go on reading them after the call. The last
// parameter is ignored.
int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                      uint16_t offset, int16_t) {
    // An exception on the way, such as a failed vector allocation, reaches the caller as
    // SYNC_NO_MEMORY.
    return guarded<int32_t>(SYNC_NO_MEMORY, [&] {
        return library_services().player.load(name, start_ms, duration_ms, first, second, offset);
    });
}

// Needs a successful load first and returns SYNC_DEVICE_FAILED without one. A second call during
// playback returns 0 and sends nothing again.
int16_t PLAYSYNCSOUND() {
    return guarded<int16_t>(SYNC_DEVICE_FAILED, [] { return library_services().player.play(); });
}

// The caller has to repeat this while sound plays. Each call refills the buffers the device has
// finished and returns the stream bytes used for that, 0 when there was nothing to do.
int32_t DOSOUNDSTUFF() {
    return guarded<int32_t>(SYNC_DEVICE_FAILED, [] { return library_services().player.service(); });
}

// Returns 0 whether or not something was playing, so it can be called at any time.
int16_t STOPPLAY() {
    return guarded<int16_t>(0, [] { return library_services().player.stop(); });
}

int32_t GETAUDIOTIME() {
    return guarded<int32_t>(0, [] { return library_services().player.audio_time(); });
}

// Refills happen only when the caller asks, so the buffers never run dry by
// themselves.
int16_t STARVEDWAVEBUFFERS() { return 1; }

BitstreamControl *INITBSBUFFER() {
    return guarded<BitstreamControl *>(nullptr, [] { return library_services().bitstream.init(); });
}

// Releases the block INITBSBUFFER handed out. A playback from a file reads its own block and goes
// on.
int16_t FREEBSBUFFER() {
    return guarded<int16_t>(0, [] {
        hl::decoder::PlayerServices &services = library_services();
        // A playback from the block must not read it after it is gone.
        if (services.player.plays_memory()) services.player.stop();
        return services.bitstream.release();
    });
}

int16_t SETVOLUME(int16_t level) {
    return guarded<int16_t>(0, [&] { return library_services().volume.set(level); });
}

void RESETVOLUME() {
    guarded([] { library_services().volume.reset(); });
}

int16_t CONFIGSOUND(HWND owner) {
    return guarded<int16_t>(0, [&] {
        return hl::decoder::run_settings_dialog(hl::decoder::library_front(), library_services().dialog_host, owner);
    });
}

// The window handle and the last parameter are unused, since the message goes to the one dialog
// CONFIGSOUND has open, whichever window it came from.
BOOL HICONFIGSOUNDDLG(HWND, UINT message, WPARAM wparam, LPARAM) {
    return guarded<BOOL>(FALSE, [&] { return hl::decoder::settings_dialog_procedure(message, wparam); });
}

int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings) {
    return guarded<int16_t>(0, [&] {
        return hl::decoder::decode_file_to_file(hl::decoder::library_front(), input, output, settings,
                                                library_services().progress);
    });
}

// Does not go through library_services(), so setting the hook does not itself start the player.
HL_API void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context) {
    hl::decoder::set_message_box_hook(hook, context);
}

HL_API void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context) {
    guarded([&] {
        hl::decoder::SettingsDialogHost host;
        if (hook != nullptr) {
            host = [hook, context](HWND owner, hl::decoder::SettingsDialogView &dialog) {
                hook(context, owner, dialog.caption());
            };
        }
        library_services().dialog_host = std::move(host);
    });
}

// Returns the full number of buttons even when room is smaller, so a call with a null array and
// room 0 tells how many entries to provide.
HL_API int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room) {
    return guarded<int16_t>(0, [&] { return hl::decoder::open_dialog_buttons(buttons, room); });
}

// Gives 0 both while the dialog waits for input and when none is open, so it has a meaning only
// inside the hook.
int16_t SETTINGSDIALOGENDED() { return hl::decoder::open_dialog_ended() ? 1 : 0; }

void set_settings_dialog_host(hl::decoder::SettingsDialogHost host) {
    guarded([&] { library_services().dialog_host = std::move(host); });
}

void set_decode_progress(hl::decoder::DecodeProgress progress) {
    guarded([&] { library_services().progress = std::move(progress); });
}

}  // namespace HL_DECODER_NAMESPACE

extern "C" {

HL_API int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                             uint16_t offset, int16_t unused) {
    return hl::guarded<int32_t>(SYNC_NO_MEMORY, [&] {
        return HL_DECODER_NAMESPACE::LOADSYNCSOUND(name, start_ms, duration_ms, first, second, offset, unused);
    });
}
HL_API int16_t PLAYSYNCSOUND(void) {
    return hl::guarded<int16_t>(SYNC_DEVICE_FAILED, [&] { return HL_DECODER_NAMESPACE::PLAYSYNCSOUND(); });
}
HL_API int32_t DOSOUNDSTUFF(void) {
    return hl::guarded<int32_t>(SYNC_DEVICE_FAILED, [&] { return HL_DECODER_NAMESPACE::DOSOUNDSTUFF(); });
}
HL_API int16_t STOPPLAY(void) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::STOPPLAY(); });
}
HL_API int32_t GETAUDIOTIME(void) {
    return hl::guarded<int32_t>(0, [&] { return HL_DECODER_NAMESPACE::GETAUDIOTIME(); });
}
HL_API int16_t STARVEDWAVEBUFFERS(void) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::STARVEDWAVEBUFFERS(); });
}
HL_API BitstreamControl *INITBSBUFFER(void) {
    return hl::guarded<BitstreamControl *>(nullptr, [&] { return HL_DECODER_NAMESPACE::INITBSBUFFER(); });
}
HL_API int16_t FREEBSBUFFER(void) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::FREEBSBUFFER(); });
}
HL_API int16_t SETVOLUME(int16_t level) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::SETVOLUME(level); });
}
HL_API void RESETVOLUME(void) {
    hl::guarded([&] { HL_DECODER_NAMESPACE::RESETVOLUME(); });
}
HL_API int16_t CONFIGSOUND(HWND owner) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::CONFIGSOUND(owner); });
}
HL_API BOOL HICONFIGSOUNDDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<BOOL>(FALSE,
                             [&] { return HL_DECODER_NAMESPACE::HICONFIGSOUNDDLG(dialog, message, wparam, lparam); });
}
HL_API int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::DECODEFILETOFILE(input, output, settings); });
}
HL_API void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context) {
    hl::guarded([&] { HL_DECODER_NAMESPACE::SETMESSAGEBOXHOOK(hook, context); });
}
HL_API void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context) {
    hl::guarded([&] { HL_DECODER_NAMESPACE::SETSETTINGSDIALOGHOOK(hook, context); });
}
HL_API int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::GETSETTINGSDIALOGBUTTONS(buttons, room); });
}
HL_API int16_t SETTINGSDIALOGENDED(void) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::SETTINGSDIALOGENDED(); });
}

}  // extern "C"
