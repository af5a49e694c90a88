// The header examinations of both decoder libraries on arbitrary bytes: the
// MPEG header with its free-format search, the search for the frames between
// an MPEG file's tags, and the LBR tag block.
#include "common/mpeg_stream.h"
#include "decoder/lbr/tag_block.h"
#include "decoder/mpeg/mpeg_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    const int length = static_cast<int>(size > 30000 ? 30000 : size);
    FrameHeaderInfo header{};
    const int mpeg = hl::mpeg::examine_header(bytes.data(), length, header);
    if (mpeg < 0 || (mpeg > 0 && header.valid != 1)) __builtin_trap();
    const uint32_t whole = static_cast<uint32_t>(size);
    if (const auto bounds = hl::mpeg_stream::locate_stream(bytes.data(), whole)) {
        if (bounds->first_frame > bounds->end || bounds->end > whole || bounds->end - bounds->first_frame < 4)
            __builtin_trap();
    }
    const int lbr = hl::lbr::examine_tag_block(bytes.data(), length, header);
    if (lbr < 0 || (lbr > 0 && header.valid != 1)) __builtin_trap();
    return 0;
}
