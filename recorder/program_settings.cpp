/*
 * Opens the recorder's per-user INI file afresh at each call.
 */
#include "recorder/program_settings.h"

namespace hlrec {

QSettings program_settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("harborlark"), QStringLiteral("hlrec"));
}

}  // namespace hlrec
