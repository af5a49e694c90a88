// The LBR frame decoder on arbitrary bytes: the input is one frame in a buffer
// of exactly its size (the length byte may claim more or less).
#include "decoder/lbr/lbr_core.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool tables = (hl::lbr::LbrCore::build_tables(), true);
    (void)tables;
    static hl::lbr::LbrCore core;
    if (size == 0) return 0;
    // The decoder reads a frame's length byte and at most that many bytes.
    std::vector<uint8_t> frame(data, data + size);
    if (frame[0] > size) frame.resize(frame[0], 0);
    int16_t pcm[384];
    const hl::lbr::FrameReport report = core.decode(frame.data(), pcm);
    if (report.bytes_written != 768 || report.bytes_consumed < 1) __builtin_trap();
    for (int16_t s : pcm) {
        if (s == -32768) __builtin_trap();
    }
    return 0;
}
