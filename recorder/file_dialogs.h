// The "File Open", "File Save As" and "Export" dialogs and their filters. They are the
// platform's own choosers (a desktop portal, GTK or KDE dialog) where the platform offers one.
#pragma once

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "recorder/pcm_export.h"

class QFileDialog;
class QWidget;

namespace hlrec {

// In order; the first (LBR) is preselected.
QStringList open_filters();

// Where the dialogs start: the folder of the document's file, else the last folder a dialog
// was accepted in (remembered between runs), else the working folder.
QString dialog_folder(const QString &document_path);

// The chosen path, empty when cancelled.
std::unique_ptr<QFileDialog> make_open_dialog(QWidget *parent, const QString &folder);
QString ask_open_path(QWidget *parent, const QString &folder);

// Save As keeps the document's own format: its filter comes first and names the extension
// added to a name without one. file_type is FILE_WAV, FILE_MPEG or FILE_LBR.
std::unique_ptr<QFileDialog> make_save_dialog(QWidget *parent, const QString &folder, const QString &suggested,
                                              uint16_t file_type);
QString ask_save_path(QWidget *parent, const QString &folder, const QString &suggested, uint16_t file_type);

// A recording is saved as LBR whatever the name says: a name ending in .wav, .mp2 or an
// extension of Export's formats gets ".LBR" in its place. Other names are kept.
QString recording_save_path(const QString &path);

struct ExportChoice {
    QString path;
    ExportFormat format;
};
// One filter per format libsndfile writes; the extension typed wins over the filter chosen,
// and a name without a known extension gets the chosen filter's.
std::unique_ptr<QFileDialog> make_export_dialog(QWidget *parent, const QString &folder, const QString &suggested);
std::optional<ExportChoice> export_choice(const QString &path, const QString &selected_filter);
std::optional<ExportChoice> ask_export_path(QWidget *parent, const QString &folder, const QString &suggested);

// Where a name was changed after its dialog closed: asks before an existing file under the
// new name is replaced. True when there is nothing to ask or the user said yes.
bool may_replace(QWidget *parent, const QString &asked, const QString &path);

}  // namespace hlrec
