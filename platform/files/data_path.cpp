// The search for the installation's data files.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/files.h"

namespace hl::platform {
namespace {

bool same_ignoring_case(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The data generated into the build tree, for a program built and run there; nothing in a
// package build, whose library must not hold the folder it was built in.
std::optional<std::filesystem::path> build_tree_data(const std::optional<std::filesystem::path> &program) {
#ifdef HL_BUILD_TREE
    std::error_code error;
    const auto build_tree = std::filesystem::weakly_canonical(HL_BUILD_TREE, error);
    const auto relative = program && !error ? program->lexically_relative(build_tree) : std::filesystem::path();
    if (!relative.empty() && *relative.begin() != "..") return std::filesystem::path(HL_BUILD_DATA_DIR);
#else
    (void)program;
#endif
    return std::nullopt;
}

std::vector<std::filesystem::path> data_directories() {
    std::vector<std::filesystem::path> dirs;
    std::error_code error;
    std::optional<std::filesystem::path> program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) program.reset();
    if (program) {
        dirs.push_back(program->parent_path());
        // An installed tree moved to another prefix keeps its data beside bin/.
        dirs.push_back(program->parent_path().parent_path() / HL_DATA_DESTINATION);
    }
    const char *env = std::getenv("HARBORLARK_DATA_DIR");
    const bool named = env != nullptr && env[0] != '\0';
    if (named) dirs.emplace_back(env);
    // A program built and run in the build tree uses that build's data rather than whichever
    // version is installed. A variable that names a directory keeps the search as it always
    // was, so that it can also leave the build's data out.
    const std::optional<std::filesystem::path> build_data = named ? std::nullopt : build_tree_data(program);
    dirs.push_back(build_data.value_or(HL_DATA_INSTALL_DIR));
    return dirs;
}

}  // namespace

std::optional<std::filesystem::path> find_in_directory(const std::filesystem::path &dir, const std::string &name) {
    // The name is a file name, never a path that could leave dir.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    std::error_code error;
    if (std::filesystem::is_regular_file(dir / name, error)) return dir / name;
    std::optional<std::filesystem::path> found;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (!same_ignoring_case(entry, name) || !it->is_regular_file(error)) continue;
        if (!found || it->path() < *found) found = it->path();  // the same pick whatever the listing order
    }
    return found;
}

std::optional<std::filesystem::path> find_data_file(const std::string &name) {
    for (const auto &dir : data_directories())
        if (auto found = find_in_directory(dir, name)) return found;
    return std::nullopt;
}

}  // namespace hl::platform
