// harborlark decode-settings: the decoder libraries' settings dialog, shown
// in the terminal. Each line names a button to press (its text, "ok" or
// "cancel"); the end of input closes the dialog.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "decoder/qsadmpg.h"
#include "platform/messages.h"

namespace hl::cli {

namespace {

using decoder::DialogButton;
using decoder::SettingsDialogView;

// Indexed by a button's group number, so the order must follow the dialog's groups 0 to 2.
constexpr const char *kGroupTitles[] = {"Output rate", "Precision", "Channels"};

// The lambda takes unsigned char because tolower is undefined for negative values, which plain
// char can hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void draw(const SettingsDialogView &dialog) {
    std::printf("%s\n", dialog.caption());
    const std::vector<DialogButton> buttons = dialog.buttons();
    for (int16_t group = 0; group < 3; ++group) {
        std::printf("  %-12s", kGroupTitles[group]);
        for (const DialogButton &b : buttons) {
            if (b.group != group) continue;
            // A disabled button is shown in brackets and cannot be pressed.
            std::printf(b.enabled ? "  (%c) %s" : "  [%c] %s", b.checked ? '*' : ' ', b.text);
        }
        std::printf("\n");
    }
    std::printf("Press a button by name, or OK or Cancel: ");
    // The prompt ends without a newline, so it could otherwise sit in the buffer while the program
    // waits for input.
    std::fflush(stdout);
}

// Expects a name already in lower case and without spaces. Returns 0 when nothing matches, which
// present() reports as an unknown button.
int16_t button_named(const SettingsDialogView &dialog, const std::string &name) {
    if (name == "ok") return IDOK;
    if (name == "cancel") return IDCANCEL;
    for (const DialogButton &b : dialog.buttons()) {
        if (lower(b.text) == name) return b.id;
    }
    return 0;
}

constexpr const char *kCommand = "decode-settings";

// Buttons asked for that the dialog did not take (grayed: Full under Quick).
std::vector<std::string> &refused() {
    // One list for the whole run: present() adds to it, and the subcommand's callback reads it
    // once the dialog has closed.
    static std::vector<std::string> names;
    return names;
}

// Whether a name was given that no button has.
bool &unknown_named() {
    static bool named = false;
    return named;
}

bool enabled(const SettingsDialogView &dialog, int16_t id) {
    for (const DialogButton &b : dialog.buttons()) {
        if (b.id == id) return b.enabled;
    }
    // An id missing from the list counts as enabled, so OK and Cancel can be pressed without being
    // listed.
    return true;
}

void present(HWND, SettingsDialogView &dialog) {
    std::string line;
    while (!dialog.ended()) {
        draw(dialog);
        if (!std::getline(std::cin, line)) {
            std::printf("\n");
            return;
        }
        line.erase(std::remove_if(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); }),
                   line.end());
        const int16_t id = button_named(dialog, lower(line));
        // The answers to what was typed go with the errors, so that stdout holds the dialog alone.
        if (id == 0) {
            complain(kCommand, "no button \"%s\"", utf8_text(line).c_str());
            unknown_named() = true;
        } else if (!enabled(dialog, id)) {
            complain(kCommand, "\"%s\" cannot be chosen now (it is grayed); the setting stays as it is", line.c_str());
            refused().push_back(line);
        } else {
            dialog.press(id);
        }
    }
}

}  // namespace

void add_decode_settings_command(CLI::App &app, int &status) {
    auto *cmd = app.add_subcommand(kCommand, "Edit the decoding settings of the decoder libraries");
    cmd->footer("Example:\n  printf 'half\\nmixed\\nok\\n' | harborlark decode-settings");
    cmd->callback([&status] {
        qsadmpg::set_settings_dialog_host(present);
        const int16_t result = qsadmpg::CONFIGSOUND(0);
        qsadmpg::set_settings_dialog_host(nullptr);
        if (result != 1) {
            tell("Settings left as they were.\n");
        } else if (refused().empty()) {
            tell("Settings saved.\n");
        } else {
            std::string names;
            for (const std::string &name : refused()) names += (names.empty() ? "\"" : ", \"") + name + "\"";
            complain(kCommand, "settings saved without %s, which could not be chosen", names.c_str());
        }
        status = unknown_named() ? EXIT_USAGE : refused().empty() ? EXIT_OK : EXIT_FAILURE_RESULT;
    });
}

}  // namespace hl::cli
