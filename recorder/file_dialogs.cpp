/*
 * Builds the open, save and export choosers and turns the user's answer into a path, plus a format
 * for export. Each make_ function only configures a dialog, and run() shows it and gives an empty
 * string on cancel. For export the filter text doubles as the key that leads back to a format, so
 * the texts are built in one place and compared whole.
 */
#include "recorder/file_dialogs.h"

#include "common/records.h"

#include <QFileDialog>
#include <QFileInfo>

namespace hlrec {

namespace {

// Names are shown without their patterns; patterns match either case.
const QString LBR_FILTER = QStringLiteral("Quor Lbr Audio (*.LBR *.lbr)");
const QString MPEG_FILTER = QStringLiteral("MPEG Audio (*.MP2 *.mp2)");
const QString WAV_FILTER = QStringLiteral("Wav Audio (*.WAV *.wav)");
// Qt takes the last brackets as the pattern, so this matches names without a dot as well, and
// "(*.*)" remains part of the visible name.
const QString ALL_FILTER = QStringLiteral("All Files (*.*) (*)");

QString run(QFileDialog &dialog)
{
    // An accepted dialog without a selection counts as cancelled, so callers need to test only for
    // an empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::unique_ptr<QFileDialog> make_dialog(QWidget *parent, const QString &title)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    return dialog;
}

// Both the suffix handler and export_choice() compare against this exact text. Two formats giving
// the same text could not be told apart, and the first would win.
QString export_filter(const ExportFormat &format)
{
    return QStringLiteral("%1 (*.%2)")
        .arg(QString::fromStdString(format.name), QString::fromStdString(format.extension));
}

}  // namespace

QStringList open_filters() { return {LBR_FILTER, MPEG_FILTER, WAV_FILTER, ALL_FILTER}; }

QString ask_open_path(QWidget *parent)
{
    auto dialog = make_dialog(parent, QStringLiteral("File Open"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(open_filters());
    dialog->selectNameFilter(LBR_FILTER);
    dialog->setDefaultSuffix(QStringLiteral("LBR"));
    return run(*dialog);
}

// Types other than FILE_WAV and FILE_MPEG fall back to LBR. The suffix is added only to a name
// typed without one: with FILE_WAV, "note" becomes "note.wav".
std::unique_ptr<QFileDialog> make_save_dialog(QWidget *parent, const QString &suggested, uint16_t file_type)
{
    auto dialog = make_dialog(parent, QStringLiteral("File Save As"));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QString filter = LBR_FILTER;
    QString suffix = QStringLiteral("LBR");
    if (file_type == FILE_WAV) {
        filter = WAV_FILTER;
        suffix = QStringLiteral("wav");
    } else if (file_type == FILE_MPEG) {
        filter = MPEG_FILTER;
        suffix = QStringLiteral("mp2");
    }
    // The document's own format stands first because the first filter is the one selected when the
    // dialog opens.
    dialog->setNameFilters({filter, ALL_FILTER});
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(suggested);
    return dialog;
}

QString ask_save_path(QWidget *parent, const QString &suggested, uint16_t file_type)
{
    return run(*make_save_dialog(parent, suggested, file_type));
}

std::unique_ptr<QFileDialog> make_export_dialog(QWidget *parent, const QString &suggested)
{
    auto dialog = make_dialog(parent, QStringLiteral("Export"));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const ExportFormat &format : export_formats())
        filters << export_filter(format);
    dialog->setNameFilters(filters);
    // Holds until the user picks another filter; the handler below then switches the suffix to
    // that format's extension.
    dialog->setDefaultSuffix(QStringLiteral("wav"));
    QFileDialog *raw = dialog.get();
    // The dialog is both sender and context, so the connection ends with it and the raw pointer
    // cannot outlive its owner.
    QObject::connect(raw, &QFileDialog::filterSelected, raw, [raw](const QString &filter) {
        for (const ExportFormat &format : export_formats())
            if (export_filter(format) == filter)
                raw->setDefaultSuffix(QString::fromStdString(format.extension));
    });
    // Drops the old extension, so the one for the export format can be added: "talk.v2.lbr" is
    // suggested as "talk.v2".
    dialog->selectFile(QFileInfo(suggested).completeBaseName());
    return dialog;
}

std::optional<ExportChoice> export_choice(const QString &path, const QString &selected_filter)
{
    if (path.isEmpty())
        return std::nullopt;
    // A known extension in the name decides the format and leaves the path unchanged, whatever
    // filter is selected.
    if (auto typed = export_format_for(QFileInfo(path).suffix().toStdString()))
        return ExportChoice{path, *typed};
    // An unknown extension is kept and the filter's is appended: if "v2" names no format,
    // "note.v2" with a wav filter becomes "note.v2.wav". A filter that matches no format gives no
    // choice.
    for (const ExportFormat &format : export_formats())
        if (export_filter(format) == selected_filter)
            return ExportChoice{path + QLatin1Char('.') + QString::fromStdString(format.extension), format};
    return std::nullopt;
}

std::optional<ExportChoice> ask_export_path(QWidget *parent, const QString &suggested)
{
    // The dialog is kept past run(), because the selected filter is read from it after it closes.
    auto dialog = make_export_dialog(parent, suggested);
    const QString path = run(*dialog);
    return export_choice(path, dialog->selectedNameFilter());
}

}  // namespace hlrec
