// The recent-file list of four, kept in the user's settings.
#pragma once

#include <QStringList>

namespace hlrec {

class RecentFiles {
public:
    static constexpr int CAPACITY = 4;

    RecentFiles();  // loads the stored list

    // Moves the path to the front, dropping the oldest beyond four; stores the list.
    void add(const QString &path);
    void remove(const QString &path);
    const QStringList &paths() const { return paths_; }

private:
    void store() const;

    QStringList paths_;
};

}  // namespace hlrec
