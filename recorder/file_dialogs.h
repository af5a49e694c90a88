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

// The chosen path, empty when cancelled.
QString ask_open_path(QWidget *parent);

// Save As keeps the document's own format: its filter comes first and names the extension
// added to a name without one. file_type is FILE_WAV, FILE_MPEG or FILE_LBR.
std::unique_ptr<QFileDialog> make_save_dialog(QWidget *parent, const QString &suggested, uint16_t file_type);
QString ask_save_path(QWidget *parent, const QString &suggested, uint16_t file_type);

struct ExportChoice {
    QString path;
    ExportFormat format;
};
// One filter per format libsndfile writes; the extension typed wins over the filter chosen.
std::unique_ptr<QFileDialog> make_export_dialog(QWidget *parent, const QString &suggested);
std::optional<ExportChoice> export_choice(const QString &path, const QString &selected_filter);
std::optional<ExportChoice> ask_export_path(QWidget *parent, const QString &suggested);

}  // namespace hlrec
