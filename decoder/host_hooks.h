/** \file
 * What a host program gives the decoder libraries to present their player's
 * settings dialog and to follow a file conversion. Reached through the
 * namespaced entries of qsadlbr.h and qsadmpg.h. */
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace hl::decoder {

/// The radio buttons of dialog "DIALOG_1", by group: reduction, precision, mode.
enum DialogItem : int16_t {
    ITEM_FULL = 600,      ///< "Full": reduction 0, the stream's own rate
    ITEM_HALF = 601,      ///< "Half": reduction 1, half the rate
    ITEM_QUARTER = 602,   ///< "Quarter": reduction 2, a quarter of the rate
    ITEM_INTEGER = 603,   ///< "Integer": precision 0
    ITEM_FLOATING = 604,  ///< "Floating": precision 1
    ITEM_MIXED = 605,     ///< "Mixed": precision 2
    ITEM_QUICK = 606,     ///< "Quick": precision 3
    ITEM_STEREO = 607,    ///< "Stereo": mode 0
    ITEM_MONO = 608,      ///< "Mono": mode 1
    ITEM_LEFT = 609,      ///< "Left": mode 2
    ITEM_RIGHT = 610,     ///< "Right": mode 3
};

/// A radio button of the open settings dialog.
struct DialogButton {
    int16_t id;        ///< a DialogItem
    const char *text;  ///< its caption; the library's, valid for the library's life
    int16_t group;     ///< 0 reduction, 1 precision, 2 mode
    bool checked;      ///< checked now
    bool enabled;      ///< may be pressed
};

/// The open settings dialog as its host sees it, valid while the presenter runs; call it on
/// the thread that called CONFIGSOUND.
class SettingsDialogView {
public:
    /// The dialog's resource name, "DIALOG_1".
    virtual const char *name() const = 0;
    /// The dialog's caption, "Audio Decode Settings".
    virtual const char *caption() const = 0;
    /// Its radio buttons as they stand now.
    virtual std::vector<DialogButton> buttons() const = 0;
    /// Presses a radio button, IDOK or IDCANCEL; a disabled button does nothing.
    virtual void press(int16_t id) = 0;
    /// True after OK or Cancel; the host then stops presenting.
    virtual bool ended() const = 0;

protected:
    ~SettingsDialogView() = default;
};

/// Presents the dialog until it has ended or the user closes it (return).
using SettingsDialogHost = std::function<void(HWND owner, SettingsDialogView &dialog)>;

/// Told during DECODEFILETOFILE: input bytes read so far of the whole.
using DecodeProgress = std::function<void(uint32_t bytes_read, uint32_t bytes_total)>;

}  // namespace hl::decoder
