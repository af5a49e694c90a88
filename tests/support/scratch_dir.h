// A fresh directory of a test's own, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/bytes.h"

namespace hl::testing {

class ScratchDir {
public:
    // prefix names the directory, so that leftovers say which tests made them.
    explicit ScratchDir(const std::string &prefix = "hl-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory: " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        // A test may have taken the owner's rights away to see a write fail.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    // Writes `bytes` as `name` in the directory and returns its path.
    std::string write(const std::string &name, const Bytes &bytes) const {
        write_file(file(name), bytes);
        return file(name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace hl::testing
