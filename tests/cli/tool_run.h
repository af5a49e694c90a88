// Runs the built tool as a user does from a shell, in a scratch folder of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"

namespace hl::cli::test {

struct Result {
    int status;
    std::string out, err;
};

class ToolFolder {
public:
    std::string path(const std::string &name) const { return dir_.file(name); }
    const std::filesystem::path &dir() const { return dir_.path(); }

    // `args` are shell words after "harborlark"; `shell_tail` may redirect stdin or pipe stdout.
    Result run(const std::string &args, const std::string &env = "") const {
        const std::string err = path(".stderr");
        const std::string command = "cd '" + dir().string() + "' && HOME='" + dir().string() + "' XDG_CONFIG_HOME='" +
                                    dir().string() + "' HARBORLARK_AUDIO=virtual HARBORLARK_MIDI=capture " + env +
                                    " '" + HL_CLI "' " + args + " 2>'" + err + "'";
        FILE *pipe = popen(command.c_str(), "r");
        std::string out;
        std::array<char, 4096> buffer{};
        while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
        const int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, read(err)};
    }
    // A shell command run in the folder (a public tool making a fixture); true on success.
    bool shell(const std::string &command) const {
        return std::system(("cd '" + dir().string() + "' && " + command).c_str()) == 0;
    }
    static std::string read(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    hl::testing::ScratchDir dir_{"hl-cli"};
};

}  // namespace hl::cli::test
