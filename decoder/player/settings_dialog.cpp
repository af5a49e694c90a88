/*
 * Runs the settings dialog as a state machine that draws nothing itself. run_settings_dialog
 * publishes one dialog through open_dialog, loads it with WM_INITDIALOG and hands it to the host,
 * which presses buttons on it directly or through settings_dialog_procedure. Presses change a
 * private copy of the settings; OK alone passes the copy to the front and writes it to the
 * settings file. The free functions reach the dialog through open_dialog, so they work only while
 * the host runs.
 */
#include "decoder/player/settings_dialog.h"

#include "decoder/front/decode_settings.h"
#include "platform/messages.h"
#include "platform/settings.h"

#include <string>

namespace hl::decoder {
namespace {

// The order of the texts in these tables is the order of the setting values and of the button ids,
// so one index serves all three.
constexpr const char *kReductionTexts[] = {"Full", "Half", "Quarter"};
constexpr const char *kPrecisionTexts[] = {"Integer", "Floating", "Mixed", "Quick"};
constexpr const char *kModeTexts[] = {"Stereo", "Mono", "Left", "Right"};

// The dialog CONFIGSOUND runs; one at a time, as it is modal.
SettingsDialog *open_dialog = nullptr;

}  // namespace

BOOL SettingsDialog::procedure(UINT message, WPARAM wparam) {
    switch (message) {
    case WM_INITDIALOG: open(); return TRUE;
    case WM_COMMAND:
        // After OK or Cancel further commands are swallowed, so a late OK cannot save what Cancel
        // gave up.
        if (ended_) return TRUE;
        if (wparam == IDOK)
            accept();
        else if (wparam == IDCANCEL)
            end(0);
        else
            choose(static_cast<int16_t>(wparam));
        return TRUE;
    case WM_CLOSE: end(0); return TRUE;
    default: return FALSE;
    }
}

void SettingsDialog::open() {
    settings_ = front_.player_settings();
    full_enabled_ = true;
    ended_ = false;
    result_ = 0;
    // Quick alone leaves Full to choose; only Quick at Full moves to Half.
    if (settings_.precision == PRECISION_QUICK && settings_.reduction == REDUCTION_FULL) choose(ITEM_QUICK);
}

void SettingsDialog::choose(int16_t id) {
    if (id >= ITEM_FULL && id <= ITEM_QUARTER) {
        // The distance from ITEM_FULL is the setting itself: Full 0, Half 1, Quarter 2. Pressing
        // Full while it is disabled is ignored.
        if (id != ITEM_FULL || full_enabled_) settings_.reduction = static_cast<int16_t>(id - ITEM_FULL);
    } else if (id >= ITEM_INTEGER && id <= ITEM_QUICK) {
        settings_.precision = static_cast<int16_t>(id - ITEM_INTEGER);
        // Leaving Quick enables Full again but does not select it: Full, then Quick, then Integer
        // ends at Half.
        full_enabled_ = settings_.precision != PRECISION_QUICK;
        if (!full_enabled_ && settings_.reduction == REDUCTION_FULL) settings_.reduction = REDUCTION_HALF;
    } else if (id >= ITEM_STEREO && id <= ITEM_RIGHT) {
        settings_.mode = static_cast<int16_t>(id - ITEM_STEREO);
    }
}

void SettingsDialog::accept() {
    front_.set_decode(settings_);
    const char *path = front_.settings_path().c_str();
    WritePrivateProfileString(kSettingsSection, "nr", std::to_string(settings_.reduction).c_str(), path);
    WritePrivateProfileString(kSettingsSection, "nt", std::to_string(settings_.precision).c_str(), path);
    WritePrivateProfileString(kSettingsSection, "nc", std::to_string(settings_.mode).c_str(), path);
    end(1);
}

void SettingsDialog::end(int16_t result) {
    ended_ = true;
    result_ = result;
}

std::vector<DialogButton> SettingsDialog::buttons() const {
    std::vector<DialogButton> buttons;
    for (int16_t i = 0; i < 3; ++i)
        buttons.push_back({static_cast<int16_t>(ITEM_FULL + i), kReductionTexts[i], 0, settings_.reduction == i,
                           i != REDUCTION_FULL || full_enabled_});
    for (int16_t i = 0; i < 4; ++i)
        buttons.push_back(
            {static_cast<int16_t>(ITEM_INTEGER + i), kPrecisionTexts[i], 1, settings_.precision == i, true});
    for (int16_t i = 0; i < 4; ++i)
        buttons.push_back({static_cast<int16_t>(ITEM_STEREO + i), kModeTexts[i], 2, settings_.mode == i, true});
    return buttons;
}

int16_t run_settings_dialog(DecoderFront &front, const SettingsDialogHost &host, HWND owner) {
    // The pointer refers to a local of the outer call, so a nested call gives up with 0, the same
    // result as Cancel.
    if (open_dialog != nullptr) return 0;
    SettingsDialog dialog(front);
    open_dialog = &dialog;
    // Must come before the host runs, because it loads the front's current settings that the
    // buttons show.
    settings_dialog_procedure(WM_INITDIALOG, 0);
    try {
        if (host) host(owner, dialog);
    } catch (...) {
        // A host that throws counts as closing the dialog, and the pointer below is still cleared
        // before the local object dies.
        dialog.procedure(WM_CLOSE, 0);
    }
    open_dialog = nullptr;
    return dialog.result();
}

int16_t open_dialog_buttons(DecoderDialogButton *out, int16_t room) {
    if (open_dialog == nullptr) return 0;
    const std::vector<DialogButton> buttons = open_dialog->buttons();
    for (int16_t i = 0; i < room && out != nullptr && i < static_cast<int16_t>(buttons.size()); ++i) {
        const DialogButton &b = buttons[static_cast<size_t>(i)];
        out[i] = {b.id, b.group, b.checked ? int16_t{1} : int16_t{0}, b.enabled ? int16_t{1} : int16_t{0}, b.text};
    }
    return static_cast<int16_t>(buttons.size());
}

bool open_dialog_ended() { return open_dialog != nullptr && open_dialog->ended(); }

BOOL settings_dialog_procedure(UINT message, WPARAM wparam) {
    return open_dialog != nullptr ? open_dialog->procedure(message, wparam) : FALSE;
}

}  // namespace hl::decoder
