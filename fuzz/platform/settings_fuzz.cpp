// Arbitrary bytes as a settings file: every way of reading it, then a rewrite
// of one key, which must read back as written and keep the other sections.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"

namespace {

// A directory of this process for the settings file and its rewrites, removed when it ends.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory() {
        char name[] = "/tmp/hlsettings-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        path = name;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

DWORD section_count(const char *file) {
    static char names[1 << 16];  // far more than an input's section names
    const DWORD length = GetPrivateProfileString(nullptr, nullptr, nullptr, names, sizeof names, file);
    DWORD count = 0;
    for (DWORD at = 0; at < length; at += static_cast<DWORD>(std::strlen(names + at)) + 1) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchDirectory scratch;
    static const std::string path = (scratch.path / "QMSOUND.INI").string();
    const char *file = path.c_str();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    for (const char *key : {"nr", "nt", "nc"}) GetPrivateProfileInt("Decode", key, -1, file);
    char text[64];
    GetPrivateProfileString("Decode", "nr", "none", text, sizeof text, file);
    GetPrivateProfileString("Decode", nullptr, nullptr, text, sizeof text, file);
    const DWORD sections = section_count(file);

    if (!WritePrivateProfileString("Decode", "nr", "7", file)) return 0;
    if (GetPrivateProfileInt("Decode", "nr", -1, file) != 7) __builtin_trap();
    // The rewrite adds at most the one section it writes to.
    const DWORD after = section_count(file);
    if (after < sections || after > sections + 1) __builtin_trap();
    return 0;
}
