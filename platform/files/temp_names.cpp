// Temporary file names: unique, created exclusively and private to the user,
// so no other user can read a recording or swap the file under us.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"
#include "common/guard.h"
#include "platform/text_copy.h"

namespace hl::platform {
namespace {

// Up to three characters of the prefix; anything that could leave the
// directory or look like an option is refused.
bool valid_prefix(const std::string &prefix) {
    for (char c : prefix)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '~')) return false;
    return true;
}

std::string temp_name(const std::filesystem::path &dir, const std::string &prefix, UINT number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(number));
    return (dir / (prefix + digits + ".tmp")).string();
}

UINT make_temp_name(const char *prefix_text, UINT unique, char *name, DWORD size) {
    const std::string prefix = std::string(prefix_text != nullptr ? prefix_text : "").substr(0, 3);
    if (name == nullptr || size == 0 || !valid_prefix(prefix)) return 0;
    name[0] = '\0';
    std::error_code error;
    const auto dir = std::filesystem::temp_directory_path(error);
    if (error) return 0;
    if (temp_name(dir, prefix, 0).size() >= size) return 0;
    if (unique != 0) {
        detail::copy_text(temp_name(dir, prefix, unique), name, size);
        return unique;
    }
    std::random_device random;
    const auto start = static_cast<UINT>(random());
    for (unsigned step = 0; step < 0x10000; ++step) {
        const auto number = static_cast<UINT>(start + step);
        if (number == 0) continue;
        const std::string path = temp_name(dir, prefix, number);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return 0;
        ::close(fd);
        detail::copy_text(path, name, size);
        return number;
    }
    return 0;
}

}  // namespace
}  // namespace hl::platform

extern "C" UINT GetTempFileName(BYTE, const char *prefix, UINT unique, char *name, DWORD size) {
    return hl::guarded<UINT>(0, [&] { return hl::platform::make_temp_name(prefix, unique, name, size); });
}
