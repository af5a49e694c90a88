#include "recorder/export_source.h"

#include <sndfile.h>

#include <fstream>
#include <iterator>

#include "decoder/qsadlbr.h"
#include "engine/recording_files.h"

namespace hlrec {

namespace {

// The decoder may read a little beyond a frame; it reads zeros there, never past the buffer.
constexpr std::size_t READ_SLACK = 8192;

std::optional<DecodedSound> read_with_libsndfile(const std::string &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    DecodedSound sound;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    std::vector<int16_t> piece(4096 * static_cast<std::size_t>(std::max(info.channels, 1)));
    for (;;) {
        const sf_count_t got = sf_readf_short(file, piece.data(), 4096);
        if (got <= 0)
            break;
        sound.samples.insert(sound.samples.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    sf_close(file);
    return sound;
}

// Frame by frame, as the player walks an LBR file; a frame cut short ends the sound.
std::optional<DecodedSound> read_lbr(const std::string &path, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    const std::size_t size = bytes.size();
    bytes.resize(size + READ_SLACK, 0);
    hl::engine::SoundFile file = hl::engine::SoundFile::open_memory(bytes.data(), static_cast<uint32_t>(size));
    hl::engine::LbrLayout layout;
    PcmWaveFormat format{};
    if (size > 0x7FFFFFFF || hl::engine::check_lbr(file, &layout) != STATUS_OK ||
        qsadlbr::PREPSYNCSOUND(layout.header.data(), static_cast<int16_t>(layout.header_length), &format,
                               DecodeSettings{0, 2, 0}) < 0) {
        error = path + " is no sound this program can read";
        return std::nullopt;
    }
    DecodedSound sound;
    sound.rate = static_cast<int>(format.samples_per_sec);
    sound.channels = format.channels;
    std::vector<uint8_t> out(hl::engine::kLbrFramePcmBytes);
    for (std::size_t at = layout.frames_start; at < size && bytes[at] != 0 && at + bytes[at] <= size;) {
        int32_t report = 0;
        if (qsadlbr::DECODEANAUDIOFRAME(&report, bytes.data() + at, out.data()) < 0)
            break;
        const auto consumed = static_cast<uint32_t>(report) & 0xFFFF;
        const auto produced = std::min<std::size_t>(static_cast<uint32_t>(report) >> 16, out.size());
        if (consumed == 0)
            break;
        const auto *pcm = reinterpret_cast<const int16_t *>(out.data());
        sound.samples.insert(sound.samples.end(), pcm, pcm + produced / 2);
        at += consumed;
    }
    return sound;
}

}  // namespace

std::optional<DecodedSound> read_sound(const std::string &path, std::string &error)
{
    if (std::optional<DecodedSound> sound = read_with_libsndfile(path))
        return sound;
    return read_lbr(path, error);
}

}  // namespace hlrec
