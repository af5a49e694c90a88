// The settings-file calls over ini_document, one file operation at a time.
#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "common/guard.h"
#include "platform/files/ini_document.h"
#include "platform/text_copy.h"

namespace hl::platform {
namespace {

// Held across a whole load and save, so that two writers in this process cannot each load the old
// file and lose the other's change. It does not bind other processes.
std::mutex &settings_mutex() {
    static std::mutex instance;
    return instance;
}

// Tries XDG_CONFIG_HOME, then HOME, then the user's passwd entry. A relative XDG_CONFIG_HOME is
// passed over, since its meaning would change with the current folder. An empty path means that no
// place was found.
std::filesystem::path config_home() {
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::filesystem::path(home) / ".config";
    if (const passwd *user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr)
        return std::filesystem::path(user->pw_dir) / ".config";
    return {};
}

// Text that would split into more lines, or be read back as something else,
// cannot be stored.
bool storable(std::string_view text, std::string_view forbidden) {
    return text.find_first_of("\r\n") == std::string_view::npos &&
           text.find_first_of(forbidden) == std::string_view::npos;
}

// The test for an empty name comes first because front and back need a character. Spaces inside a
// name are accepted, at either end not: "My Key" passes, " Key" does not.
bool storable_name(std::string_view name, std::string_view forbidden) {
    return !name.empty() && storable(name, forbidden) && name.front() != ';' && name.front() != '#' &&
           name.front() != ' ' && name.back() != ' ';
}

// from_chars takes no leading plus, so it is stepped over. Text after the digits is ignored:
// "42abc" gives 42. "abc" and "40000", which exceeds 16 bits, give nothing, and the caller uses
// its fallback.
std::optional<int16_t> parse_int(const std::string &text) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '+') ++at;
    int value = 0;
    const char *first = text.data() + at;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc{} || end == first || value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(value);
}

// Names each followed by a NUL and a final NUL, cut to fit; the characters
// copied without the final NUL.
DWORD copy_list(const std::vector<std::string> &names, char *buffer, DWORD size) {
    // Even an empty list needs two bytes in general; with one there is room for a NUL and no name.
    if (size < 2) {
        if (size == 1) buffer[0] = '\0';
        return 0;
    }
    DWORD at = 0;
    for (const auto &name : names) {
        // One byte is held back for the final NUL. "ab" and "cd" in a buffer of 5 store "ab" and
        // its NUL, then stop with at 3, write the final NUL there and return 3.
        if (at + 1 >= size - 1) break;
        at += static_cast<DWORD>(detail::copy_text(name, buffer + at, size - 1 - at)) + 1;
    }
    buffer[at] = '\0';
    return at;
}

}  // namespace

// A name with a slash is used as given, relative or not. A bare name goes to the program's folder
// under the configuration home. An empty result means no usable file, and callers must test for
// it.
std::filesystem::path settings_file_path(const std::string &file) {
    if (file.find('/') != std::string::npos) return file;
    if (file.empty() || file == "." || file == "..") return {};
    const auto home = config_home();
    if (home.empty()) return {};
    return home / "harborlark" / file;
}

}  // namespace hl::platform

using namespace hl::platform;

extern "C" {

int16_t GetPrivateProfileInt(const char *section, const char *key, int16_t fallback, const char *file) {
    return hl::guarded<int16_t>(fallback, [&]() -> int16_t {
        if (section == nullptr || key == nullptr || file == nullptr) return fallback;
        std::lock_guard lock(settings_mutex());
        const auto path = settings_file_path(file);
        if (path.empty()) return fallback;
        const auto text = detail::ini_document::load(path).value(section, key);
        const auto number = text ? parse_int(*text) : std::nullopt;
        return number.value_or(fallback);
    });
}

DWORD GetPrivateProfileString(const char *section, const char *key, const char *fallback, char *buffer, DWORD size,
                              const char *file) {
    return hl::guarded<DWORD>(0, [&]() -> DWORD {
        if (buffer == nullptr || size == 0) return 0;
        buffer[0] = '\0';
        const std::string otherwise = fallback != nullptr ? fallback : "";
        std::lock_guard lock(settings_mutex());
        const auto path = file != nullptr ? settings_file_path(file) : std::filesystem::path();
        const auto doc = path.empty() ? detail::ini_document{} : detail::ini_document::load(path);
        if (section == nullptr) return copy_list(doc.sections(), buffer, size);
        if (key == nullptr) return copy_list(doc.keys(section), buffer, size);
        return static_cast<DWORD>(detail::copy_text(doc.value(section, key).value_or(otherwise), buffer, size));
    });
}

BOOL WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (section == nullptr || file == nullptr || !storable_name(section, "]")) return FALSE;
        if (key != nullptr && !storable_name(key, "=[")) return FALSE;
        if (value != nullptr && !storable(value, "")) return FALSE;
        std::lock_guard lock(settings_mutex());
        const auto path = settings_file_path(file);
        if (path.empty()) return FALSE;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        auto doc = detail::ini_document::load(path);
        if (key == nullptr)
            doc.remove_section(section);
        else if (value == nullptr)
            doc.remove_key(section, key);
        else
            doc.set(section, key, value);
        return doc.save(path) ? TRUE : FALSE;
    });
}

}  // extern "C"
