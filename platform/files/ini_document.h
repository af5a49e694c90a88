// An INI file held as its lines, so that a rewrite keeps everything it does
// not change: comments, blank lines, unknown lines and the line ending.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hl::platform::detail {

class ini_document {
public:
    // A missing or unreadable file reads as empty.
    static ini_document load(const std::filesystem::path &path);
    // Writes a new file and renames it over the old one; false on failure.
    bool save(const std::filesystem::path &path) const;

    std::optional<std::string> value(const std::string &section, const std::string &key) const;
    std::vector<std::string> keys(const std::string &section) const;
    std::vector<std::string> sections() const;

    void set(const std::string &section, const std::string &key, const std::string &value);
    void remove_key(const std::string &section, const std::string &key);
    void remove_section(const std::string &section);

    // False when the file was too large to take in, so it must not be rewritten.
    bool complete() const { return complete_; }

private:
    struct span {
        std::size_t header;  // index of the "[section]" line
        std::size_t end;     // one past its last line
    };
    std::optional<span> find_section(const std::string &section) const;
    std::optional<std::size_t> find_key(const span &s, const std::string &key) const;

    std::vector<std::string> lines_;
    std::string line_end_ = "\n";
    bool complete_ = true;
};

}  // namespace hl::platform::detail
