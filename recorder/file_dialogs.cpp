#include "recorder/file_dialogs.h"

#include <QFileDialog>

namespace hlrec {

namespace {

// Names are shown without their patterns; patterns match either case.
const QString LBR_FILTER = QStringLiteral("Quor Lbr Audio (*.LBR *.lbr)");

QString run(QFileDialog &dialog)
{
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(QStringLiteral("LBR"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QStringList open_filters()
{
    return {LBR_FILTER, QStringLiteral("MPEG Audio (*.MP2 *.mp2)"), QStringLiteral("Wav Audio (*.WAV *.wav)"),
            QStringLiteral("All Files (*.*) (*)")};
}

QString ask_open_path(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("File Open"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(open_filters());
    dialog.selectNameFilter(LBR_FILTER);
    return run(dialog);
}

QString ask_save_path(QWidget *parent, const QString &suggested)
{
    QFileDialog dialog(parent, QStringLiteral("File Save As"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({LBR_FILTER, QStringLiteral("All Files (*.*) (*)")});
    dialog.selectFile(suggested);
    return run(dialog);
}

}  // namespace hlrec
