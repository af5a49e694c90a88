#include "recorder/recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace hlrec {

namespace {

// $XDG_CONFIG_HOME/harborlark/hlrec.ini
QSettings settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("harborlark"),
                     QStringLiteral("hlrec"));
}

const QString KEY = QStringLiteral("Recent File List/files");

}  // namespace

RecentFiles::RecentFiles()
{
    paths_ = settings().value(KEY).toStringList();
    paths_.removeAll(QString());
    while (paths_.size() > CAPACITY)
        paths_.removeLast();
}

void RecentFiles::add(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    paths_.removeAll(full);
    paths_.prepend(full);
    while (paths_.size() > CAPACITY)
        paths_.removeLast();
    store();
}

void RecentFiles::remove(const QString &path)
{
    if (paths_.removeAll(path) > 0)
        store();
}

void RecentFiles::store() const { settings().setValue(KEY, paths_); }

}  // namespace hlrec
