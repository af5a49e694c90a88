// The settings dialog "DIALOG_1" ("Audio Decode Settings") as a model of its
// buttons and rules: one radio group each for reduction, precision and mode.
// Quick precision cannot decode at the Full rate, so choosing it moves Full
// to Half and disables Full.
#pragma once

#include "decoder/front/front.h"
#include "decoder/host_hooks.h"
#include "platform/messages.h"
#include "platform/types.h"

namespace hl::decoder {

class SettingsDialog final : public SettingsDialogView {
public:
    explicit SettingsDialog(DecoderFront &front) : front_(front) {}

    // HICONFIGSOUNDDLG: WM_INITDIALOG, WM_COMMAND (a button, IDOK, IDCANCEL)
    // and WM_CLOSE; TRUE when the message was handled.
    BOOL procedure(UINT message, WPARAM wparam);

    const char *name() const override { return "DIALOG_1"; }
    const char *caption() const override { return "Audio Decode Settings"; }
    std::vector<DialogButton> buttons() const override;
    void press(int16_t id) override { procedure(WM_COMMAND, static_cast<WPARAM>(id)); }
    bool ended() const override { return ended_; }

    // 1 after OK, 0 after Cancel, closing, or while still open.
    int16_t result() const { return result_; }
    DecodeSettings settings() const { return settings_; }

private:
    void open();
    void choose(int16_t id);
    void accept();
    void end(int16_t result);

    DecoderFront &front_;
    DecodeSettings settings_{};
    bool full_enabled_ = true;
    bool ended_ = false;
    int16_t result_ = 0;
};

// CONFIGSOUND: runs the dialog modally through `host` (none: it closes at
// once); returns its result.
int16_t run_settings_dialog(DecoderFront &front, const SettingsDialogHost &host, HWND owner);

// HICONFIGSOUNDDLG: the procedure of the dialog CONFIGSOUND has open; FALSE
// when none is.
BOOL settings_dialog_procedure(UINT message, WPARAM wparam);

// For a C host: the open dialog's buttons (up to `room` copied; the count
// returned, 0 when none is open) and whether it has ended.
int16_t open_dialog_buttons(DecoderDialogButton *buttons, int16_t room);
bool open_dialog_ended();

}  // namespace hl::decoder
