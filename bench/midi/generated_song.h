// A deterministic Standard MIDI File of a given size: format 1, 16 tracks of
// overlapping notes, controllers and pitch bends with running status, the way
// sequencers write long songs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hl::bench {

std::vector<uint8_t> generated_song(std::size_t bytes, int tracks);

}  // namespace hl::bench
