// The "File Open" and "File Save As" dialogs and their filters.
#pragma once

#include <QStringList>

class QWidget;

namespace hlrec {

// In order; the first (LBR) is preselected.
QStringList open_filters();

// The chosen path, empty when cancelled.
QString ask_open_path(QWidget *parent);
QString ask_save_path(QWidget *parent, const QString &suggested);

}  // namespace hlrec
