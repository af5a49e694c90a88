// What a host program gives the decoder libraries to present their player's
// settings dialog and to follow a file conversion. Reached through the
// namespaced entries of qsadlbr.h and qsadmpg.h.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace hl::decoder {

// The radio buttons of dialog "DIALOG_1", by group: reduction, precision, mode.
enum DialogItem : int16_t {
    ITEM_FULL = 600,
    ITEM_HALF = 601,
    ITEM_QUARTER = 602,
    ITEM_INTEGER = 603,
    ITEM_FLOATING = 604,
    ITEM_MIXED = 605,
    ITEM_QUICK = 606,
    ITEM_STEREO = 607,
    ITEM_MONO = 608,
    ITEM_LEFT = 609,
    ITEM_RIGHT = 610,
};

struct DialogButton {
    int16_t id;
    const char *text;
    int16_t group;  // 0 reduction, 1 precision, 2 mode
    bool checked;
    bool enabled;
};

// The open settings dialog as its host sees it.
class SettingsDialogView {
public:
    virtual const char *name() const = 0;     // "DIALOG_1"
    virtual const char *caption() const = 0;  // "Audio Decode Settings"
    virtual std::vector<DialogButton> buttons() const = 0;
    // A radio button, IDOK or IDCANCEL; a disabled button does nothing.
    virtual void press(int16_t id) = 0;
    // After OK or Cancel; the host then stops presenting.
    virtual bool ended() const = 0;

protected:
    ~SettingsDialogView() = default;
};

// Presents the dialog until it has ended or the user closes it (return).
using SettingsDialogHost = std::function<void(HWND owner, SettingsDialogView &dialog)>;

// Told during DECODEFILETOFILE: input bytes read so far of the whole.
using DecodeProgress = std::function<void(uint32_t bytes_read, uint32_t bytes_total)>;

}  // namespace hl::decoder
