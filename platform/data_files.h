/** \file
 * Where the data files are, for C++: the search of the installed and build-tree data folders.
 * The C API of files is files.h.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"

namespace hl::platform {

/** The installation's data file called name (a file name, never a path), searched in the
 *  program's directory, then share/harborlark beside the program's bin/ (an installed tree
 *  moved to another prefix), then $HARBORLARK_DATA_DIR, then the installed data directory.
 *  A program that runs from the build tree, with the variable unset, looks in the data
 *  generated there instead of the installed directory. A name matches a file whatever the
 *  case of either (see find_in_directory()). nullopt when no directory holds it.
 *  Any thread; reads the file system. */
HL_API std::optional<std::filesystem::path> find_data_file(const std::string &name);

/** The regular file of dir whose name equals name ignoring case; an exact match wins, and
 *  among several matches the one that sorts first. nullopt when there is none, when dir
 *  cannot be read, or when name is empty, "." or ".." or holds a '/' (so it never leaves
 *  dir). Any thread; reads the file system. */
HL_API std::optional<std::filesystem::path> find_in_directory(const std::filesystem::path &dir,
                                                              const std::string &name);

}  // namespace hl::platform
