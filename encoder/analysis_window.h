// The analysis window of the polyphase filter bank, in units of 2^-21.
#pragma once

#include <cstdint>

namespace hl::lbrenc {

inline constexpr int kAnalysisWindowTaps = 512;
inline constexpr int kAnalysisWindowShift = 21;

extern const int32_t kAnalysisWindow[kAnalysisWindowTaps];

}  // namespace hl::lbrenc
