/*
 * Holds a settings file as a list of raw lines and answers or edits by section and key. Nothing is
 * indexed: each lookup parses the lines again through section_name and key_line, so comments,
 * blank lines and unknown text survive a load and save unchanged apart from their line ends.
 * find_section yields a span of lines and find_key searches within it; reading, setting and
 * removing build on these two. Edits change only the lines in memory until save writes them all
 * out. Names compare without regard to case.
 */
#include "platform/files/ini_document.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/replace_file.h"

namespace hl::platform::detail {
namespace {

// Settings files are small; anything bigger is not one of ours.
constexpr std::uintmax_t largest_file = 4 * 1024 * 1024;

// Text of nothing but blanks gives an empty string, which callers use to recognise blank lines.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for negative values, which a plain char
               // above 127 can have.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool is_comment(const std::string &line) { return !line.empty() && (line[0] == ';' || line[0] == '#'); }

// The name of a "[section]" line.
std::optional<std::string> section_name(const std::string &raw) {
    const std::string line = trim(raw);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    // The first bracket ends the name and the rest of the line is ignored: "[ Sound ] x" gives
    // "Sound". "[]" is a section with an empty name.
    const auto close = line.find(']');
    if (close == std::string::npos) return std::nullopt;
    return trim(std::string_view(line).substr(1, close - 1));
}

struct entry {
    std::string key;
    std::string value;
};

std::optional<entry> key_line(const std::string &raw) {
    const std::string line = trim(raw);
    if (line.empty() || is_comment(line) || line.front() == '[') return std::nullopt;
    // Splits at the first equals sign, so "a = b=c" has the key "a" and the value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    entry e{trim(std::string_view(line).substr(0, equals)), trim(std::string_view(line).substr(equals + 1))};
    if (e.key.empty()) return std::nullopt;
    // One pair of quotes is dropped after trimming, so blanks inside them are kept. The size test
    // leaves a value that is a single quote character alone.
    if (e.value.size() >= 2 && e.value.front() == '"' && e.value.back() == '"')
        e.value = e.value.substr(1, e.value.size() - 2);
    return e;
}

}  // namespace

ini_document ini_document::load(const std::filesystem::path &path) {
    ini_document doc;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A file that does not exist gives an empty document that can still be saved, which is how a
    // new settings file comes about.
    if (error) return doc;
    if (size > largest_file) {
        // Marks the document as not loaded, so that save refuses and cannot replace the large file
        // with an almost empty one.
        doc.complete_ = false;
        return doc;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One such line end anywhere decides for the whole document; a file with mixed ends is saved
    // with this one throughout.
    if (text.find("\r\n") != std::string::npos) doc.line_end_ = "\r\n";
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline is kept as well; start then passes the end of the text and
        // the loop stops. Saving gives that line an end.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        doc.lines_.push_back(std::move(line));
        start = end + 1;
    }
    return doc;
}

bool ini_document::save(const std::filesystem::path &path) const {
    if (!complete_) return false;
    std::string text;
    for (const auto &line : lines_) text += line + line_end_;
    std::error_code error;
    auto file = FileReplacement::open(path, error);
    return file && file->write(text.data(), text.size()) && file->commit(error);
}

// The first section of that name wins, and a later one with the same name is not looked at. The
// span runs from the header line to the next header or the end of the document, with end
// exclusive.
std::optional<ini_document::span> ini_document::find_section(const std::string &section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = section_name(lines_[i]);
        if (!name || !same(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !section_name(lines_[end])) ++end;
        return span{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ini_document::find_key(const span &s, const std::string &key) const {
    for (std::size_t i = s.header + 1; i < s.end; ++i) {
        const auto e = key_line(lines_[i]);
        if (e && same(e->key, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> ini_document::value(const std::string &section, const std::string &key) const {
    const auto s = find_section(section);
    if (!s) return std::nullopt;
    const auto line = find_key(*s, key);
    if (!line) return std::nullopt;
    // find_key returns only lines that key_line accepts, so the result here always holds an entry.
    return key_line(lines_[*line])->value;
}

// Keys come in file order, with duplicates repeated, although value finds only the first of them.
std::vector<std::string> ini_document::keys(const std::string &section) const {
    std::vector<std::string> out;
    if (const auto s = find_section(section))
        for (std::size_t i = s->header + 1; i < s->end; ++i)
            if (const auto e = key_line(lines_[i])) out.push_back(e->key);
    return out;
}

std::vector<std::string> ini_document::sections() const {
    std::vector<std::string> out;
    for (const auto &line : lines_)
        if (const auto name = section_name(line)) out.push_back(*name);
    return out;
}

// Replaces the whole line of an existing key, including its spelling and spacing, or adds the key
// to its section, or adds the section at the end. The value is written without quotes, so one with
// outer blanks loses them when it is read back.
void ini_document::set(const std::string &section, const std::string &key, const std::string &value) {
    const std::string line = key + "=" + value;
    auto s = find_section(section);
    if (!s) {
        // Puts one blank line before the new section, unless the document is empty or already ends
        // in one.
        if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + section + "]");
        lines_.push_back(line);
        return;
    }
    if (const auto at = find_key(*s, key)) {
        lines_[*at] = line;
        return;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    std::size_t at = s->end;
    while (at > s->header + 1 && trim(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

// Removes only the first line with this key; a duplicate further down then becomes the one that
// value finds.
void ini_document::remove_key(const std::string &section, const std::string &key) {
    const auto s = find_section(section);
    if (!s) return;
    if (const auto at = find_key(*s, key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
}

void ini_document::remove_section(const std::string &section) {
    const auto s = find_section(section);
    if (!s) return;
    // Everything up to the next header goes, including comments placed just above that header, as
    // they lie in this span.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(s->end));
}

}  // namespace hl::platform::detail
