// The recent-file list of four, kept in the user's settings.
#pragma once

#include <QStringList>

class QFontMetrics;

namespace hlrec {

class RecentFiles {
public:
    static constexpr int CAPACITY = 4;
    static constexpr int DISPLAY_CHARACTERS = 40;

    RecentFiles();  // loads the stored list

    // Moves the path to the front, dropping the oldest beyond four; stores the list.
    void add(const QString &path);
    void remove(const QString &path);
    const QStringList &paths() const { return paths_; }
    // The menu item of an entry: its number as the mnemonic, its path as shown in a menu.
    QString menu_text(int index, const QFontMetrics &metrics) const;

private:
    void store() const;

    QStringList paths_;
};

}  // namespace hlrec
