// record --loudness: the take is recorded as PCM into the recordings folder, as WAV takes are,
// so that a crash leaves it for recover; at its end it is measured, brought to the target and
// coded once into the user's file, never coded twice.
#pragma once

#include <optional>
#include <string>

namespace hl::cli {

struct MeasuredOutput {
    std::string out;
    bool wav = false;
    int kbps = 8;          // LBR only
    std::string data_dir;  // of the encoder's data files; LBR only
    double target = -16.0;
};

// Writes `take`, a recorder's WAV file, to output.out, complete or not at all: its byte count,
// or nothing after a complaint.
std::optional<uint64_t> save_measured_take(const std::string &take, const MeasuredOutput &output);

// The recorder removes its file when it goes: a take that could not be saved is first given a
// name of its own in the recordings folder, where recover finds it once this program ends.
// The name it is kept under (the recorder's own when it could not be moved).
std::string keep_for_recover(const std::string &take);

}  // namespace hl::cli
