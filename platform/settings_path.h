/** \file
 * The settings file a name stands for, for C++. The C API of settings is settings.h.
 */
#pragma once

#include <filesystem>
#include <string>

#include "platform/settings.h"

namespace hl::platform {

/** Where a settings file name resolves to, as settings.h describes: a name with a '/' as
 *  given, a bare name in $XDG_CONFIG_HOME/harborlark/ (when that variable holds an absolute
 *  path), else in ~/.config/harborlark/. An empty path for "", "." and "..", and when no home
 *  folder is known. Any thread; touches no file. */
HL_API std::filesystem::path settings_file_path(const std::string &file);

}  // namespace hl::platform
