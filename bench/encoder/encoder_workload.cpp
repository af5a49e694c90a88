// A fixed encoding workload for instruction counts: encodes 10 s of the test signal at the
// given rate. Run as
//   valgrind --tool=callgrind --toggle-collect=LBRENCODE encoder_workload KBPS
// and divide the instructions by the 80640 samples it prints.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/encoder/test_signal.h"
#include "encoder/qsaelbr.h"

int main(int argc, char **argv) {
    int kbps = argc > 1 ? std::atoi(argv[1]) : 8;
    constexpr int kFrame = 384;
    constexpr int kFrames = 210;
    std::string data = HL_ENCODER_DATA_DIR "/tat32.bin";
    if (LBRENCOPEN(static_cast<int16_t>(kbps), 31, data.c_str()) != 0) {
        std::fprintf(stderr, "cannot open the encoder with %s\n", data.c_str());
        return 1;
    }
    auto pcm = hl::bench::speech_like(kFrames * kFrame);
    unsigned long bytes = 0;
    uint8_t out[256];
    for (int f = 0; f < kFrames; ++f) bytes += LBRENCODE(pcm.data() + f * kFrame, out, 1, 0);
    LBRENCCLOSE();
    std::printf("%d samples, %lu bytes at %d kbit/s\n", kFrames * kFrame, bytes, kbps);
    return 0;
}
