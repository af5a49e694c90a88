/*
 * Turns PCM into back-to-back LBR frames and back again through the codec libraries' global calls.
 * Encoding opens and closes the encoder each time, while decoding first hands over a header built
 * for the same bit rate. Each frame starts with its own length, which is how the decoder side
 * finds the next one.
 */
#include "bench/lbr_speech/lbr_speech.h"

#include "common/lbr_format.h"
#include "decoder/qsadlbr.h"
#include "encoder/qsaelbr.h"

namespace hl::bench {

std::vector<uint8_t> lbr_encode(const std::vector<int16_t> &pcm, int kbps) {
    std::vector<uint8_t> frames;
    if (LBRENCOPEN(static_cast<int16_t>(kbps), 21, HL_ENCODER_DATA_DIR "/tat32.bin") != 0) return frames;
    uint8_t out[256];
    // Only whole frames are coded: 1000 samples give two frames and the last 232 are dropped.
    for (size_t at = 0; at + kLbrFrame <= pcm.size(); at += kLbrFrame) {
        const uint16_t n = LBRENCODE(pcm.data() + at, out, 1, 0);
        frames.insert(frames.end(), out, out + n);
    }
    LBRENCCLOSE();
    return frames;
}

size_t lbr_decode(const std::vector<uint8_t> &frames, int kbps, std::vector<int16_t> &pcm) {
    // The recorder's 32-byte header block announces the stream to the decoder.
    uint8_t header[LBR_HEADER_BYTES];
    lbr_file_header(header, kbps);
    PcmWaveFormat format{};
    qsadlbr::PREPSYNCSOUND(header, sizeof header, &format, DecodeSettings{1, 2, 0});
    size_t count = 0;
    pcm.resize(frames.size() * kLbrFrame);  // more than enough: a frame is at least one byte
    // A zero length would never advance, so it ends the walk.
    for (size_t at = 0; at < frames.size() && frames[at] != 0; at += frames[at], ++count) {
        int32_t report = 0;
        qsadlbr::DECODEANAUDIOFRAME(&report, const_cast<uint8_t *>(frames.data() + at), pcm.data() + count * kLbrFrame);
    }
    // pcm keeps its oversized length; only the first count * 384 samples are decoded sound.
    return count;
}

}  // namespace hl::bench
