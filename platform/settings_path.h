// The settings file a name stands for, for C++. The C API of settings is settings.h.
#pragma once

#include <filesystem>
#include <string>

#include "platform/settings.h"

namespace hl::platform {

// Where a settings file name resolves to, as settings.h describes.
HL_API std::filesystem::path settings_file_path(const std::string &file);

}  // namespace hl::platform
