// Encodes and decodes the spoken clip once at the given rate, for callgrind:
//   valgrind --tool=callgrind --toggle-collect=LBRENCODE lbr_speech_workload 8
// counts the instructions of the encoder alone (divide by the clip's samples).
#include "bench/common/speech_clip.h"
#include "bench/lbr_speech/lbr_speech.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    const int kbps = argc > 1 ? std::atoi(argv[1]) : 8;
    const auto &clip = hl::bench::speech_clip();
    const auto frames = hl::bench::lbr_encode(clip, kbps);
    if (frames.empty()) {
        std::fprintf(stderr, "the encoder does not open (data files missing?)\n");
        return 1;
    }
    std::vector<int16_t> pcm;
    const size_t decoded = hl::bench::lbr_decode(frames, kbps, pcm);
    std::printf("{\"kbps\": %d, \"samples\": %zu, \"decoded_samples\": %zu}\n", kbps,
                clip.size() / hl::bench::kLbrFrame * hl::bench::kLbrFrame, decoded * hl::bench::kLbrFrame);
    return 0;
}
