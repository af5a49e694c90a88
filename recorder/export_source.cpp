/*
 * Turns a sound file into interleaved 16-bit samples held in memory. libsndfile gets the first
 * try; a file it cannot open is read whole, probed as LBR and decoded frame by frame. When both
 * refuse it, the error text comes from the LBR attempt.
 */
#include "recorder/export_source.h"

#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"

namespace hlrec {

namespace {

std::optional<DecodedSound> read_with_libsndfile(const std::string &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    DecodedSound sound;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    // Room for 4096 frames, which is 8192 values in stereo. The lower bound of 1 keeps the buffer
    // from being empty.
    std::vector<int16_t> piece(4096 * static_cast<std::size_t>(std::max(info.channels, 1)));
    for (;;) {
        // The count is in frames, not samples, hence the multiplication below: 100 stereo frames
        // append 200 values. Zero or less ends the sound, and what was read so far is kept.
        const sf_count_t got = sf_readf_short(file, piece.data(), 4096);
        if (got <= 0)
            break;
        sound.samples.insert(sound.samples.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    sf_close(file);
    return sound;
}

// Frame by frame, as the player walks an LBR file; a frame cut short ends the sound. A decoder
// of its own starts silent, so an export never carries what was played before.
std::optional<DecodedSound> read_lbr(const std::string &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open has the fail bit set without end of file and yields no bytes. This
    // check tells it from an empty file, which goes on to the probe.
    if (!in.eof() && in.fail()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    LbrFileInfo info;
    if (!lbr_file_probe(bytes.data(), bytes.size(), &info)) {
        error = path + " is no sound this program can read";
        return std::nullopt;
    }
    std::unique_ptr<LbrDecoder, decltype(&lbr_decoder_destroy)> decoder(lbr_decoder_create(), lbr_decoder_destroy);
    if (!decoder) {
        error = "out of memory";
        return std::nullopt;
    }
    DecodedSound sound;
    sound.rate = LBR_SAMPLE_RATE;
    sound.channels = 1;
    int16_t pcm[LBR_FRAME_SAMPLES];
    // Starts behind the header and moves on by the bytes each frame used, while the output grows
    // by LBR_FRAME_SAMPLES per frame. Stopping at 0 also prevents an endless loop, since the
    // position would no longer move.
    for (std::size_t at = info.frames_offset; at < bytes.size();) {
        const std::size_t used = lbr_decoder_decode(decoder.get(), bytes.data() + at, bytes.size() - at, pcm);
        if (used == 0)
            break;
        sound.samples.insert(sound.samples.end(), pcm, pcm + LBR_FRAME_SAMPLES);
        at += used;
    }
    return sound;
}

}  // namespace

std::optional<DecodedSound> read_sound(const std::string &path, std::string &error)
{
    // A file libsndfile opens is final even if it holds no samples; LBR is tried only when opening
    // fails.
    if (std::optional<DecodedSound> sound = read_with_libsndfile(path))
        return sound;
    return read_lbr(path, error);
}

}  // namespace hlrec
