// Writes the seed corpora of the fuzz targets, made by the system itself: a WAV
// and an LBR recording from the sound engine's recorders (a tone on the virtual
// input, on the manual clock), the other two LBR layouts built from that
// recording, WAV files with the overstated sizes of streaming writers and cut
// copies, MPEG Layer II streams from twolame (one with a bit-rate change), the
// same stream wrapped in the tags and junk real files carry, and a decoder
// settings file written through the settings service.
// Usage: hl_make_fuzz_seeds OUT_DIR TWOLAME
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/hlsound.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "tests/decoder/mpeg_tags.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void write(const fs::path &path, const Bytes &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A recording of `ms` milliseconds by a recorder of the given kind, saved to memory.
Bytes record(uint16_t kind, int32_t ms, uint16_t quality = 0) {
    const uint16_t recorder = VIRT_WAV_REC_NEW(0, 1, kind);
    RecorderParameter parameter{};
    parameter.type = PARAM_TIME_LIMIT;
    parameter.value = ms;
    VIRT_REC_SET_PARAM(recorder, &parameter);
    if (quality != 0) {
        parameter.type = PARAM_QUALITY;
        parameter.value = quality;
        VIRT_REC_SET_PARAM(recorder, &parameter);
    }
    Bytes bytes;
    if (VIRT_REC_RECORD(recorder, 1) == STATUS_OK) {
        hl::platform::advance_clock(static_cast<uint32_t>(ms) + 1000);
        MediaLocator target{SAVE_MEMORY, 0, nullptr, 0};
        if (VIRT_REC_SAVE_AS(recorder, &target) == STATUS_OK) {
            const auto *p = static_cast<const uint8_t *>(target.data);
            bytes.assign(p, p + target.size);
            GlobalFree(GlobalHandle(target.data));
        }
    }
    VIRT_WAV_REC_DELETE(recorder);
    return bytes;
}

// The 16-byte "ZUL " layout: the tag block alone, then the frames.
Bytes zul_layout(const Bytes &lbr) {
    Bytes out(lbr.begin() + 16, lbr.end());
    std::memcpy(out.data(), "ZUL ", 4);
    return out;
}

// The 255-byte layout: FF F0, the tag block at 16, the frames from 255.
Bytes long_layout(const Bytes &lbr) {
    Bytes out(255, 0);
    out[0] = 0xFF;
    out[1] = 0xF3;
    std::copy(lbr.begin() + 16, lbr.begin() + 32, out.begin() + 16);
    out.insert(out.end(), lbr.begin() + 32, lbr.end());
    return out;
}

void put16(Bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v));
    put16(b, static_cast<uint16_t>(v >> 16));
}

// A quarter second of a 440 Hz stereo tone at 44100 Hz, as twolame's input.
Bytes stereo_tone_wav() {
    const uint32_t samples = 11025;
    Bytes b;
    for (const char *t : {"RIFF"}) b.insert(b.end(), t, t + 4);
    put32(b, 36 + samples * 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 1);
    put16(b, 2);
    put32(b, 44100);
    put32(b, 44100 * 4);
    put16(b, 4);
    put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, samples * 4);
    for (uint32_t i = 0; i < samples; ++i) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100)));
        put16(b, v);
        put16(b, v);
    }
    return b;
}

Bytes twolame(const std::string &program, const fs::path &scratch, int kbps) {
    const fs::path in = scratch / "tone.wav", out = scratch / ("tone" + std::to_string(kbps) + ".mp2");
    write(in, stereo_tone_wav());
    const std::string command =
        program + " --quiet -b " + std::to_string(kbps) + " '" + in.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return read(out);
}

// A WAV as streaming writers and cut copies leave it: both sizes set to `size`,
// the file cut to `keep` bytes (0: whole).
Bytes overstated_wav(const Bytes &wav, uint32_t size, size_t keep = 0) {
    Bytes out = wav;
    for (size_t at : {size_t{4}, size_t{40}})
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (keep != 0 && keep < out.size()) out.resize(keep);
    return out;
}

Bytes with_prefix(uint8_t first, const Bytes &bytes) {
    Bytes out{first};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR TWOLAME\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path scratch = out / "scratch";
    fs::create_directories(scratch);
    setenv("HARBORLARK_AUDIO", "virtual", 1);
    namespace vw = hl::devices::virtual_wave;
    vw::configure(vw::Config{});
    vw::set_input_source(vw::tone(440));
    hl::platform::use_manual_clock(0);

    const Bytes wav = record(RECORDER_WAV, 300);
    const Bytes lbr8 = record(RECORDER_LBR, 1000, 1);
    const Bytes lbr16 = record(RECORDER_LBR, 1000, 4);
    const Bytes mp2 = twolame(argv[2], scratch, 64);
    Bytes changing = mp2;
    const Bytes faster = twolame(argv[2], scratch, 192);
    changing.insert(changing.end(), faster.begin(), faster.end());
    if (wav.empty() || lbr8.size() <= 32 || lbr16.size() <= 32 || mp2.empty() || faster.empty()) {
        std::fprintf(stderr, "%s: a seed could not be made\n", argv[0]);
        return 1;
    }

    const std::vector<std::pair<std::string, Bytes>> sounds{
        {"recorded.wav", wav},
        {"recorded8.lbr", lbr8},
        {"recorded16.lbr", lbr16},
        {"zul.lbr", zul_layout(lbr8)},
        {"long_header.lbr", long_layout(lbr8)},
        {"streaming_zero.wav", overstated_wav(wav, 0)},
        {"streaming_max.wav", overstated_wav(wav, 0xFFFFFFFF)},
        {"cut.wav", overstated_wav(wav, static_cast<uint32_t>(wav.size() - 8), wav.size() / 2 + 1)}};
    // The player target's first byte is its start position.
    for (const auto &[name, bytes] : sounds) {
        write(out / "player_load_fuzz" / name, with_prefix(0, bytes));
        write(out / "sound_window_fuzz" / name, bytes);
    }
    write(out / "player_load_fuzz" / "tone64.mp2", with_prefix(0, mp2));
    write(out / "player_load_fuzz" / "rate_change.mp2", with_prefix(1, changing));
    // The layouts taggers and broken tools leave around the frames.
    for (const hl::mpeg::test::TaggedCase &c : hl::mpeg::test::tagged_cases()) {
        std::string name = std::string("tagged ") + c.name + ".mp2";
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), ',', '_');
        const Bytes tagged = hl::mpeg::test::dressed(c, mp2);
        write(out / "player_load_fuzz" / name, with_prefix(0, tagged));
        write(out / "header_fuzz" / name, tagged);
    }

    const fs::path ini = out / "settings_fuzz" / "qmsound.ini";
    fs::create_directories(ini.parent_path());
    std::remove(ini.c_str());
    WritePrivateProfileString("Decode", "nr", "1", ini.c_str());
    WritePrivateProfileString("Decode", "nt", "2", ini.c_str());
    WritePrivateProfileString("Decode", "nc", "-0", ini.c_str());
    WritePrivateProfileString("Other", "name", "value with = sign", ini.c_str());
    fs::remove_all(scratch);
    return 0;
}
