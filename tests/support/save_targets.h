// The targets a user may name when saving: a directory, a symlink, a file with
// its own mode, a file the user may not write. Each writer of saved files runs
// the same table, so they all treat the target alike. Free of any test
// framework, so GoogleTest and Qt tests share it.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace hl::testing {

// save(target, expected) writes to target and says whether it succeeded;
// expected says whether the table expects it to, for callers that must answer
// a message box on failure.
using SaveFunction = std::function<bool(const std::string &target, bool expected)>;

// What went wrong, one line each; empty when every case behaved. dir must
// exist; the cases are made inside it. with_unwritable: also a 0444 target,
// saved by a child process without root's rights (root may write anything).
inline std::vector<std::string> save_target_faults(const std::filesystem::path &dir, const SaveFunction &save,
                                                   bool with_unwritable = true) {
    namespace fs = std::filesystem;
    std::vector<std::string> faults;
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok) faults.push_back(what);
    };
    auto text = [](const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    auto mode_of = [](const fs::path &path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : ~0u;
    };
    auto old_file = [](const fs::path &path, unsigned mode) {
        std::ofstream(path, std::ios::binary) << "old";
        fs::permissions(path, static_cast<fs::perms>(mode));
    };

    fs::create_directory(dir / "folder");
    expect(!save((dir / "folder").string(), false), "a directory was saved onto");
    expect(fs::is_directory(dir / "folder") && fs::is_empty(dir / "folder"), "the directory changed");

    fs::create_directory(dir / "store");
    old_file(dir / "store" / "real", 0600);
    fs::create_symlink("store/real", dir / "link");
    expect(save((dir / "link").string(), true), "saving through a symlink failed");
    expect(fs::is_symlink(dir / "link"), "the symlink was replaced");
    const std::string through = text(dir / "store" / "real");
    expect(!through.empty() && through != "old", "the symlink's target was not written");
    expect(mode_of(dir / "store" / "real") == 0600, "the symlink's target lost its mode");

    old_file(dir / "shared", 0664);
    expect(save((dir / "shared").string(), true), "saving over a 0664 file failed");
    expect(text(dir / "shared") != "old", "the 0664 file was not written");
    expect(mode_of(dir / "shared") == 0664, "the 0664 file lost its mode");

    // A file with a second name stays one file: both names show the new content.
    old_file(dir / "linked", 0644);
    fs::create_hard_link(dir / "linked", dir / "second_name");
    expect(save((dir / "linked").string(), true), "saving over a hard-linked file failed");
    expect(text(dir / "second_name") == text(dir / "linked"), "the hard link was broken");

    if (with_unwritable) {
        fs::permissions(dir, fs::perms::all);
        old_file(dir / "read_only", 0444);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            ::_exit(save((dir / "read_only").string(), false) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a file the user may not write was not refused");
        expect(text(dir / "read_only") == "old" && mode_of(dir / "read_only") == 0444,
               "the file the user may not write changed");
    }
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        expect(entry.path().filename().string().find(".part") == std::string::npos,
               "a temporary file was left: " + entry.path().string());
    return faults;
}

}  // namespace hl::testing
