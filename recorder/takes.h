// Where "Keep Every Recording" puts each finished take, and under which name.
#pragma once

#include <QDateTime>
#include <QString>

namespace hlrec {

// $XDG_MUSIC_DIR/Recordings (as user-dirs.dirs or the environment names it), else ~/Recordings.
// Not created here.
QString takes_folder();

// "Voice message YYYY-MM-DD HH-MM-SS.lbr" in folder, with " (2)", " (3)"... before the
// extension while the name is taken.
QString take_path(const QString &folder, const QDateTime &when);

}  // namespace hlrec
