#include "recorder/takes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace hlrec {

namespace {

// The music folder as the desktop's user-dirs.dirs gives it: "$HOME/..." or an absolute path,
// in double quotes. Empty when it names none.
QString user_dirs_music()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::home().filePath(QStringLiteral(".config"));
    QFile file(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression line(QStringLiteral("^\\s*XDG_MUSIC_DIR\\s*=\\s*\"(.*)\"\\s*$"));
    QString found;
    QTextStream in(&file);
    while (!in.atEnd())
        if (const QRegularExpressionMatch match = line.match(in.readLine()); match.hasMatch())
            found = match.captured(1);
    if (found.startsWith(QLatin1String("$HOME")))
        found = QDir::homePath() + found.mid(5);
    return QDir::isAbsolutePath(found) ? found : QString();
}

}  // namespace

QString takes_folder()
{
    QString music = user_dirs_music();
    if (music.isEmpty())
        music = qEnvironmentVariable("XDG_MUSIC_DIR");
    const QString base = QDir::isAbsolutePath(music) ? music : QDir::homePath();
    return QDir(base).filePath(QStringLiteral("Recordings"));
}

QString take_path(const QString &folder, const QDateTime &when)
{
    const QString stem = QStringLiteral("Voice message ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".lbr"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).lbr").arg(stem).arg(n));
    return path;
}

}  // namespace hlrec
