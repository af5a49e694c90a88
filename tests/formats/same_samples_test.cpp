// One table of sound files, decoded by every path that decodes them: the tool's decode, hlrec's
// Export, the Python package, and the sound window and the GStreamer plugin (LBR), compared
// sample for sample. Files are made by public tools
// (sox, twolame) and by the tool's own encode, then dressed and damaged as real files are.
// A new path joins as one more decode in `paths()`; a new file as one more row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/hlmedia.h"
#include "media/sound_window_info.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "recorder/export_source.h"
#include "tests/decoder/mpeg_tags.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using hl::testing::Bytes;
namespace vw = hl::devices::virtual_wave;

struct Pcm {
    uint32_t rate = 0;
    uint16_t channels = 0;
    Bytes samples;  // 16-bit little-endian, interleaved
    bool operator==(const Pcm &) const = default;
};

const hl::testing::ScratchDir &scratch() {
    static const hl::testing::ScratchDir dir("hl-same-samples");
    return dir;
}

bool run(const std::string &command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// The samples of a plain WAV file: the 44-byte header, then the data (a pipe's writer leaves its
// size unknown; chunks may follow it).
std::optional<Pcm> wav_samples(const Bytes &file) {
    if (file.size() < 44 || std::memcmp(file.data() + 36, "data", 4) != 0) return std::nullopt;
    Pcm pcm;
    pcm.channels = hl::testing::read_le16(file, 22);
    pcm.rate = hl::testing::read_le32(file, 24);
    const size_t size = std::min<size_t>(hl::testing::read_le32(file, 40), file.size() - 44);
    pcm.samples.assign(file.begin() + 44, file.begin() + 44 + static_cast<long>(size));
    return pcm;
}

std::optional<Pcm> tool_decode(const std::string &file, const std::string &environment) {
    const std::string out = file + ".tool.wav";
    if (!run(environment + " '" + HL_CLI + "' decode '" + file + "' '" + out + "'")) return std::nullopt;
    return wav_samples(hl::testing::read_file(out));
}

std::optional<Pcm> by_the_tool(const std::string &file) { return tool_decode(file, "env"); }

// A sound library that finds no device must not change what a decode to a file gives.
std::optional<Pcm> by_the_tool_without_a_device(const std::string &file) {
    return tool_decode(file, "env HARBORLARK_AUDIO=portaudio PULSE_SERVER=unix:/nonexistent JACK_NO_START_SERVER=1");
}

std::optional<Pcm> by_export(const std::string &file) {
    std::string error;
    const std::optional<hlrec::DecodedSound> sound = hlrec::read_sound(file, error);
    if (!sound) return std::nullopt;
    Pcm pcm{static_cast<uint32_t>(sound->rate), static_cast<uint16_t>(sound->channels), {}};
    pcm.samples.resize(sound->samples.size() * 2);
    std::memcpy(pcm.samples.data(), sound->samples.data(), pcm.samples.size());
    return pcm;
}

#ifdef HL_PYTHON_DECODE
std::optional<Pcm> by_the_python_package(const std::string &file) {
    const std::string out = file + ".python.wav";
    if (!run(std::string(HL_PYTHON_DECODE) + " '" + file + "' '" + out + "'")) return std::nullopt;
    return wav_samples(hl::testing::read_file(out));
}
#endif

#ifdef HL_GST_LAUNCH
std::optional<Pcm> by_the_gstreamer_plugin(const std::string &file) {
    const std::string out = file + ".gst.wav";
    if (!run(std::string(HL_GST_LAUNCH) + " -q filesrc location='" + file + "' ! lbrparse ! lbrdec ! wavenc ! " +
             "filesink location='" + out + "'"))
        return std::nullopt;
    return wav_samples(hl::testing::read_file(out));
}
#endif

// What a sound window plays of the file, from the virtual device.
std::optional<Pcm> by_a_sound_window(const std::string &file) {
    vw::configure({});
    hl::platform::use_manual_clock(1000);
    SoundInfo *info = HLSOUNDCREATEPDB(0);
    std::optional<Pcm> pcm;
    if (HLSOUNDLOAD(info, file.data(), static_cast<uint32_t>(file.size()), 1) == 0 && HLSOUNDRENDER(info) == 0) {
        for (int step = 0; step < 2000 && info->has(hl::media::SOUND_PLAYING); ++step) hl::platform::advance_clock(100);
        const vw::Played played = vw::played(0);
        pcm = Pcm{played.format.samples_per_sec, played.format.channels, played.bytes};
    }
    HLSOUNDDESTROYPDB(info);
    hl::platform::use_system_clock();
    return pcm;
}

struct Path {
    const char *name;
    std::function<std::optional<Pcm>(const std::string &)> decode;
    bool lbr_only;
};

std::vector<Path> paths() {
    return {{"harborlark decode", by_the_tool, false},
            {"harborlark decode without a sound device", by_the_tool_without_a_device, false},
            {"Export", by_export, false},
#ifdef HL_PYTHON_DECODE
            {"harborlark.read", by_the_python_package, false},
#endif
#ifdef HL_GST_LAUNCH
            {"GStreamer plugin", by_the_gstreamer_plugin, true},
#endif
            {"sound window", by_a_sound_window, true}};
}

// A tone made by sox, as a WAV file of its own.
std::string tone(const std::string &name, int rate, int channels, const std::string &shape, double volume) {
    const std::string wav = scratch().file(name + ".wav");
    EXPECT_TRUE(run(std::string(HL_SOX) + " -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                    " -b 16 '" + wav + "' synth 1.2 " + shape + " 440 vol " + std::to_string(volume)));
    return wav;
}

Bytes mp2(const std::string &name, int rate, int channels, const std::string &shape, double volume) {
    const std::string wav = tone(name, rate, channels, shape, volume), out = scratch().file(name + ".mp2");
    EXPECT_TRUE(run(std::string(HL_TWOLAME) + " --quiet " + (channels == 1 ? "-m m " : "") + "-b 64 '" + wav + "' '" +
                    out + "'"));
    return hl::testing::read_file(out);
}

Bytes lbr() {
    const std::string wav = tone("speechlike", 8000, 1, "sine", 0.5), out = scratch().file("speechlike.lbr");
    EXPECT_TRUE(run(std::string("'") + HL_CLI + "' encode '" + wav + "' '" + out + "'"));
    return hl::testing::read_file(out);
}

struct Row {
    std::string name;
    Bytes file;
    bool lbr;
    uint32_t rate;  // what every path gives: the stream's own
    uint16_t channels;
};

std::vector<Row> table() {
    std::vector<Row> rows;
    const Bytes intact = lbr();
    rows.push_back({"intact.lbr", intact, true, 8000, 1});
    // A length byte of 0 between two frames: an empty frame of one byte.
    Bytes empty_length = intact;
    const size_t second = 32 + intact[32];
    empty_length.insert(empty_length.begin() + static_cast<long>(second), uint8_t{0});
    rows.push_back({"empty-length.lbr", empty_length, true, 8000, 1});
    // The last frame cut short: left out, never read past.
    rows.push_back({"cut.lbr", Bytes(intact.begin(), intact.end() - 5), true, 8000, 1});
    for (const auto &[rate, channels] :
         std::vector<std::pair<int, int>>{{48000, 2}, {44100, 2}, {32000, 1}, {24000, 2}, {22050, 1}, {16000, 2}}) {
        const std::string name = "tone-" + std::to_string(rate) + "-" + std::to_string(channels);
        rows.push_back({name + ".mp2", mp2(name, rate, channels, "sine", 0.5), false, static_cast<uint32_t>(rate),
                        static_cast<uint16_t>(channels)});
    }
    // A square wave at full scale: the decoder's overshoot saturates, it never wraps.
    const Bytes loud = mp2("loud", 44100, 2, "square", 1.0);
    rows.push_back({"loud.mp2", loud, false, 44100, 2});
    Bytes tagged = hl::mpeg::test::id3v2(false);
    tagged.insert(tagged.end(), loud.begin(), loud.end());
    const Bytes v1 = hl::mpeg::test::id3v1();
    tagged.insert(tagged.end(), v1.begin(), v1.end());
    rows.push_back({"tagged.mp2", tagged, false, 44100, 2});
    return rows;
}

// The tool and Export say when they met damage, and what it was.
TEST(SameSamples, DamageIsReported) {
    const Bytes intact = lbr();
    Bytes empty_length = intact;
    empty_length.insert(empty_length.begin() + 32 + intact[32], uint8_t{0});
    const std::pair<std::string, Bytes> damaged[] = {{"cut", Bytes(intact.begin(), intact.end() - 5)},
                                                     {"length byte of 0", empty_length}};
    for (const auto &[what, bytes] : damaged) {
        SCOPED_TRACE(what);
        const std::string file = scratch().write("damaged.lbr", bytes), said = scratch().file("said.txt");
        ASSERT_TRUE(
            std::system(
                ("'" + std::string(HL_CLI) + "' decode '" + file + "' '" + file + ".wav' 2>'" + said + "'").c_str()) ==
            0);
        const Bytes text = hl::testing::read_file(said);
        const std::string line(text.begin(), text.end());
        EXPECT_NE(line.find("warning: " + file + " is damaged"), std::string::npos) << line;
        EXPECT_NE(line.find(what), std::string::npos) << line;
        std::string error;
        const std::optional<hlrec::DecodedSound> sound = hlrec::read_sound(file, error);
        ASSERT_TRUE(sound.has_value()) << error;
        EXPECT_NE(sound->damage.find(what), std::string::npos) << sound->damage;
    }
    std::string error;
    const std::optional<hlrec::DecodedSound> sound = hlrec::read_sound(scratch().write("intact.lbr", intact), error);
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->damage, "");
}

TEST(SameSamples, EveryPathDecodesEveryFileAlike) {
    setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);
    for (const Row &row : table()) {
        SCOPED_TRACE(row.name);
        const std::string file = scratch().write(row.name, row.file);
        std::optional<Pcm> first;
        const char *first_name = "";
        for (const Path &path : paths()) {
            if (path.lbr_only && !row.lbr) continue;
            SCOPED_TRACE(path.name);
            const std::optional<Pcm> pcm = path.decode(file);
            ASSERT_TRUE(pcm.has_value());
            EXPECT_GT(pcm->samples.size(), 10000u);
            EXPECT_EQ(pcm->rate, row.rate);
            EXPECT_EQ(pcm->channels, row.channels);
            if (!first) {
                first = pcm;
                first_name = path.name;
                continue;
            }
            EXPECT_EQ(pcm->rate, first->rate) << "against " << first_name;
            EXPECT_EQ(pcm->channels, first->channels) << "against " << first_name;
            EXPECT_EQ(pcm->samples.size(), first->samples.size()) << "against " << first_name;
            EXPECT_TRUE(pcm->samples == first->samples) << "against " << first_name;
        }
    }
}

}  // namespace
