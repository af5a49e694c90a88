// Arbitrary bytes through CREATE_PLAYER: type detection on the memory image and
// on a file of the same bytes (which must agree), the load of whatever type was
// found (RIFF WAVE, the three LBR layouts, the MPEG frame walk), a seek from the
// first byte, and a few seconds of playback on the virtual device, which runs
// the fill paths (MPEG frames longer than the first header's buffer, bit-rate
// changes, LBR frames of any length).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/hlsound.h"
#include "fuzz/common/player_session.h"

namespace {

// A file of this process, removed when it ends.
struct ScratchFile {
    std::string path;
    ScratchFile() {
        char name[] = "/tmp/hlsound-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
    }
    ~ScratchFile() { std::remove(path.c_str()); }
};

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

void play(uint16_t player, MediaLocator &source, int32_t start_ms) {
    if (VIRT_PLAY_LOAD(player, &source) != STATUS_OK) return;
    RecorderParameter parameter{};
    parameter.type = PARAM_PLAY_TIME;
    VIRT_REC_GET_PARAM(player, &parameter);
    parameter = RecorderParameter{};
    parameter.type = PARAM_START_POSITION;
    parameter.value = start_ms;
    VIRT_REC_SET_PARAM(player, &parameter);
    if (VIRT_REC_PLAY(player, 1) == STATUS_OK) hl::fuzz::run_for(3000);
    VIRT_REC_PLAY(player, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = hl::fuzz::start_virtual_session();
    static const ScratchFile scratch;
    const std::string &path = scratch.path;
    (void)ready;
    if (size == 0) return 0;
    // The first byte picks the start position, in steps of a quarter second.
    const int32_t start_ms = data[0] * 250;
    // Exactly the image's bytes, so a read past its end is caught.
    const std::vector<uint8_t> image(data + 1, data + size);
    if (!write_file(path, image)) return 0;

    MediaLocator memory{SOURCE_MEMORY, 0, const_cast<uint8_t *>(image.data()), static_cast<uint32_t>(image.size())};
    MediaLocator file{SOURCE_FILE, 0, const_cast<char *>(path.c_str()), static_cast<uint32_t>(path.size())};
    const uint16_t from_memory = CREATE_PLAYER(0, 1, &memory);
    const uint16_t from_file = CREATE_PLAYER(0, 2, &file);
    // A memory file gives the same results as a file holding the same bytes.
    if ((from_memory == 0) != (from_file == 0)) __builtin_trap();
    if (from_file != 0) play(from_file, file, start_ms);
    VIRT_WAV_REC_DELETE(from_memory);
    VIRT_WAV_REC_DELETE(from_file);
    hl::fuzz::end_input();
    return 0;
}
