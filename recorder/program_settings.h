// The program's own settings file, $XDG_CONFIG_HOME/harborlark/hlrec.ini: the recent-file list
// and the recording options of the last run.
#pragma once

#include <QSettings>

namespace hlrec {

QSettings program_settings();

}  // namespace hlrec
