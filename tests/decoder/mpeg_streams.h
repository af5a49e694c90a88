// MPEG Layer II streams made by the Debian encoder at test time, and
// libmpg123's own decoding of them for comparison.
#pragma once

#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace hl::mpeg::test {

// The values go to the encoder as they are, so rate, channels and kbps must be a combination that
// Layer II allows.
struct StreamShape {
    int rate;
    int channels;
    int kbps;
    bool free_format = false;
    char mode = 0;  // twolame's -m: s, j, m; 0 picks s or m by the channels
};

// Two seconds of two sines (440 Hz left, 660 Hz right) encoded by twolame.
inline std::vector<uint8_t> encode_stream(const StreamShape &shape) {
    namespace fs = std::filesystem;
    // The directory has to outlive the encoder run and the reading below; the stream is returned
    // as a copy in memory, so no file is needed afterwards.
    const hl::testing::ScratchDir scratch("hl-mp2");
    const fs::path &dir = scratch.path();
    const std::string name = std::to_string(shape.rate) + "-" + std::to_string(shape.channels) + "-" +
                             std::to_string(shape.kbps) + (shape.free_format ? "-free" : "") +
                             (shape.mode ? std::string("-") + shape.mode : "");
    const fs::path raw = dir / (name + ".raw"), mp2 = dir / (name + ".mp2");
    {
        // The inner block closes the file, and so flushes it, before the encoder opens it.
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < 2 * shape.rate; ++i) {
            for (int c = 0; c < shape.channels; ++c) {
                const double hz = c == 0 ? 440.0 : 660.0;
                // A peak of 9000 is far below the int16_t limit, so encoding and mixing have room.
                // A mono stream gets the 440 Hz tone alone.
                const auto s = static_cast<int16_t>(9000 * std::sin(2 * std::numbers::pi * hz * i / shape.rate));
                out.write(reinterpret_cast<const char *>(&s), sizeof s);
            }
        }
    }
    const std::string command = std::string(HL_TWOLAME) + " --quiet -r -s " + std::to_string(shape.rate) + " -N " +
                                std::to_string(shape.channels) + " -m " +
                                (shape.mode            ? std::string(1, shape.mode)
                                 : shape.channels == 2 ? "s"
                                                       : "m") +
                                " -b " + std::to_string(shape.kbps) + (shape.free_format ? " --freeformat " : " ") +
                                raw.string() + " " + mp2.string();
    // The exception ends the calling test as failed, where an empty stream might pass some
    // comparisons.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("twolame failed: " + command);
    std::ifstream in(mp2, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With mix set, channels is 1 for the result although mpg123 is asked for stereo.
struct ReferenceOptions {
    long rate;         // output rate
    int channels;      // output channels
    long down_sample;  // 0, 1, 2; or force_rate when nonzero
    long force_rate = 0;
    long channel_flags = 0;
    bool mix = false;  // both channels decoded, then (L + R) / 2
};

// The whole stream through libmpg123 as a program would use it.
inline std::vector<uint8_t> reference_decode(const std::vector<uint8_t> &stream, const ReferenceOptions &o) {
    mpg123_handle *h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | o.channel_flags, 0);
    mpg123_param(h, MPG123_DOWN_SAMPLE, o.down_sample, 0);
    if (o.force_rate) mpg123_param(h, MPG123_FORCE_RATE, o.force_rate, 0);
    // All output formats are cleared and one is allowed, so mpg123 has to deliver exactly this
    // rate and layout or stop with an error.
    mpg123_format_none(h);
    mpg123_format(h, o.rate, o.channels == 2 || o.mix ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    // The whole stream is fed at once; when it is used up, the decoder asks for more and that ends
    // the loop.
    mpg123_feed(h, stream.data(), stream.size());
    std::vector<uint8_t> pcm;
    for (;;) {
        off_t num;
        unsigned char *audio;
        size_t bytes;
        const int r = mpg123_decode_frame(h, &num, &audio, &bytes);
        // This return announces the output format and brings no audio, so it must not be taken for
        // the end.
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK) break;
        // The audio lies in a buffer of the handle and is copied before the next call or the
        // delete can invalidate it.
        pcm.insert(pcm.end(), audio, audio + bytes);
    }
    mpg123_delete(h);
    if (o.mix) {
        std::vector<uint8_t> mixed(pcm.size() / 2);
        for (size_t i = 0; i + 3 < pcm.size(); i += 4) {
            int16_t l, r;
            std::memcpy(&l, &pcm[i], 2);
            std::memcpy(&r, &pcm[i + 2], 2);
            // The sum is an int, so 30000 + 30000 does not overflow before it is halved. Division
            // rounds toward zero: -3 / 2 gives -1. Four input bytes become two, hence the index i
            // / 2.
            const auto m = static_cast<int16_t>((l + r) / 2);
            std::memcpy(&mixed[i / 2], &m, 2);
        }
        return mixed;
    }
    return pcm;
}

}  // namespace hl::mpeg::test
