#include "recorder/file_dialogs.h"

#include "common/records.h"
#include "recorder/program_settings.h"
#include "recorder/resources.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace hlrec {

namespace {

// Names are shown without their patterns; patterns match either case.
const QString LBR_FILTER = QStringLiteral("Quor Lbr Audio (*.LBR *.lbr)");
const QString MPEG_FILTER = QStringLiteral("MPEG Audio (*.MP2 *.mp2)");
const QString WAV_FILTER = QStringLiteral("Wav Audio (*.WAV *.wav)");
// Qt takes the last brackets as the pattern, so this matches names without a dot as well, and
// "(*.*)" remains part of the visible name.
const QString ALL_FILTER = QStringLiteral("All Files (*.*) (*)");

const QString FOLDER_KEY = QStringLiteral("File Dialogs/last-folder");

QString run(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().constFirst();
    program_settings().setValue(FOLDER_KEY, QFileInfo(chosen).absolutePath());
    return chosen;
}

std::unique_ptr<QFileDialog> make_dialog(QWidget *parent, const QString &title, const QString &folder)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, folder);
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

QString dialog_folder(const QString &document_path)
{
    if (!document_path.isEmpty() && QFileInfo(document_path).absoluteDir().exists())
        return QFileInfo(document_path).absolutePath();
    const QString last = program_settings().value(FOLDER_KEY).toString();
    return !last.isEmpty() && QDir(last).exists() ? last : QDir::currentPath();
}

std::unique_ptr<QFileDialog> make_open_dialog(QWidget *parent, const QString &folder)
{
    auto dialog = make_dialog(parent, QStringLiteral("File Open"), folder);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(open_filters());
    dialog->selectNameFilter(LBR_FILTER);
    dialog->setDefaultSuffix(QStringLiteral("LBR"));
    return dialog;
}

QString ask_open_path(QWidget *parent, const QString &folder) { return run(*make_open_dialog(parent, folder)); }

std::unique_ptr<QFileDialog> make_save_dialog(QWidget *parent, const QString &folder, const QString &suggested,
                                              uint16_t file_type)
{
    auto dialog = make_dialog(parent, QStringLiteral("File Save As"), folder);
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
    dialog->setNameFilters({filter, ALL_FILTER});
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(suggested);
    return dialog;
}

QString ask_save_path(QWidget *parent, const QString &folder, const QString &suggested, uint16_t file_type)
{
    return run(*make_save_dialog(parent, folder, suggested, file_type));
}

QString recording_save_path(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const bool other_format = suffix == QLatin1String("wav") || suffix == QLatin1String("mp2") ||
                              (!suffix.isEmpty() && export_format_for(suffix.toStdString()));
    if (!other_format)
        return path;
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".LBR"));
}

// No default suffix: a native chooser does not tell which filter the user picked until it has
// closed, so the extension of a bare name is added from the filter afterwards.
std::unique_ptr<QFileDialog> make_export_dialog(QWidget *parent, const QString &folder, const QString &suggested)
{
    auto dialog = make_dialog(parent, QStringLiteral("Export"), folder);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const ExportFormat &format : export_formats())
        filters << export_filter(format);
    dialog->setNameFilters(filters);
    dialog->selectFile(QFileInfo(suggested).completeBaseName());
    return dialog;
}

std::optional<ExportChoice> export_choice(const QString &path, const QString &selected_filter)
{
    if (path.isEmpty())
        return std::nullopt;
    if (auto typed = export_format_for(QFileInfo(path).suffix().toStdString()))
        return ExportChoice{path, *typed};
    // The platform's own chooser names the filter in full; Qt's, which hides the patterns, by name.
    for (const ExportFormat &format : export_formats())
        if (export_filter(format) == selected_filter || QString::fromStdString(format.name) == selected_filter)
            return ExportChoice{path + QLatin1Char('.') + QString::fromStdString(format.extension), format};
    return std::nullopt;
}

std::optional<ExportChoice> ask_export_path(QWidget *parent, const QString &folder, const QString &suggested)
{
    auto dialog = make_export_dialog(parent, folder, suggested);
    const QString path = run(*dialog);
    std::optional<ExportChoice> choice = export_choice(path, dialog->selectedNameFilter());
    if (choice && !may_replace(parent, path, choice->path))
        return std::nullopt;
    return choice;
}

bool may_replace(QWidget *parent, const QString &asked, const QString &path)
{
    if (path == asked || !QFileInfo::exists(path))
        return true;
    return QMessageBox::question(
               parent, APP_TITLE,
               QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace hlrec
