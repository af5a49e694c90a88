/*
 * Keeps the recent paths newest first and without duplicates. The list is read once, at
 * construction, and served from memory afterwards; a change writes the whole list back, replacing
 * what the settings held.
 */
#include "recorder/recent_files.h"

#include "recorder/program_settings.h"

#include <QFileInfo>
#include <QFontMetrics>

namespace hlrec {

namespace {

const QString KEY = QStringLiteral("Recent File List/files");

}  // namespace

RecentFiles::RecentFiles()
{
    paths_ = program_settings().value(KEY).toStringList();
    paths_.removeAll(QString());
    while (paths_.size() > CAPACITY)
        paths_.removeLast();
}

void RecentFiles::add(const QString &path)
{
    // Made absolute so that a relative and a full spelling of one path become a single entry.
    const QString full = QFileInfo(path).absoluteFilePath();
    paths_.removeAll(full);
    paths_.prepend(full);
    while (paths_.size() > CAPACITY)
        paths_.removeLast();
    store();
}

// Compares with the stored absolute form, so a relative path removes nothing.
void RecentFiles::remove(const QString &path)
{
    if (paths_.removeAll(path) > 0)
        store();
}

QString RecentFiles::menu_text(int index, const QFontMetrics &metrics) const
{
    // Long paths keep their start and their file name; "&" is doubled to show as itself.
    const QString shown =
        metrics.elidedText(paths_.value(index), Qt::ElideMiddle, DISPLAY_CHARACTERS * metrics.averageCharWidth());
    // Doubled after the shortening, so a pair cannot be cut apart: entry 0 with /a&b reads "&1
    // /a&&b".
    return QStringLiteral("&%1 %2").arg(index + 1).arg(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void RecentFiles::store() const { program_settings().setValue(KEY, paths_); }

}  // namespace hlrec
