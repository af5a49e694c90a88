// info --loudness: a file's integrated loudness, loudness range and true peak (EBU R128).
#pragma once

#include <optional>
#include <string>

#include "voice/loudness.h"

namespace hl::cli {

// Of an LBR recording, an MPEG Layer II stream or a WAV file, decoded or read to its end;
// nothing, with the reason said, when it cannot be.
std::optional<hl::voice::Loudness> measure_file_loudness(const char *command, const std::string &path);

// "loudness:      -16.0 LUFS integrated, 4.2 LU range" and the true peak as lines, or as JSON members that begin with ", ".
std::string loudness_text(const hl::voice::Loudness &loudness);
std::string loudness_json(const hl::voice::Loudness &loudness);

}  // namespace hl::cli
