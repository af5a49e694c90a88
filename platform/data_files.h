// Where the data files are, for C++: the search of the installed and build-tree data folders.
// The C API of files is files.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"

namespace hl::platform {

// The installation's data files: the program's directory, then
// $HARBORLARK_DATA_DIR, then the installed data directory. A program that runs
// from the build tree, with the variable unset, looks in the data generated
// there instead of the installed directory. A name matches a file whatever the
// case of either.
HL_API std::optional<std::filesystem::path> find_data_file(const std::string &name);

// The entry of dir whose name equals name ignoring case (an exact match wins).
HL_API std::optional<std::filesystem::path> find_in_directory(const std::filesystem::path &dir,
                                                              const std::string &name);

}  // namespace hl::platform
