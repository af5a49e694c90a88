// The decoder libraries probe the output devices once, at the first call that needs what the
// probe finds, and find what a probe at load finds: capabilities, chosen device, saved volume.
// Built twice: on the virtual backend, where the test also counts the capability reads, and
// (HL_PROBE_ON_SERVERS) on the private sound servers' backend.
#include "decoder/front/device_probe.h"
#include "decoder/player/volume.h"
#include "decoder/qsadlbr.h"
#include "decoder/qsadmpg.h"
#include "platform/devices/virtual_wave.h"
#include "platform/devices/wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

using hl::decoder::DeviceCaps;
namespace virtual_wave = hl::devices::virtual_wave;

// What a library says of the device, and how its volume calls land on the devices: the chosen
// device takes SETVOLUME's level, and RESETVOLUME gives it back the volume the probe saved.
void expect_library_found(const DeviceCaps &at_load, int16_t (*sound_caps)(SoundCaps *), int16_t (*set_volume)(int16_t),
                          void (*reset_volume)()) {
    SoundCaps caps{};
    EXPECT_EQ(sound_caps(&caps), 8 * at_load.bytes_per_sample);
    EXPECT_EQ(caps.channels, at_load.channels);
    EXPECT_EQ(caps.max_stereo_rate, at_load.max_stereo_rate);
    EXPECT_EQ(caps.max_mono_rate, at_load.max_mono_rate);
    EXPECT_EQ(set_volume(3), at_load.volume_capable ? 1 : 0);
    if (!at_load.volume_capable) return;
    uint32_t volume = 0;
    ASSERT_EQ(waveOutGetVolume(at_load.device, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, hl::decoder::kVolumeTable[3]);
    reset_volume();
    ASSERT_EQ(waveOutGetVolume(at_load.device, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, at_load.saved_volume);
}

// Everything a decode to memory or to a file calls in both libraries: none needs the device.
void decode_without_the_device() {
    const uint8_t empty_frame[1] = {1};
    std::vector<uint8_t> pcm(4608);
    int32_t report = 0;
    qsadlbr::SETDECODE({1, 2, 0});
    qsadmpg::SETDECODE({1, 2, 0});
    EXPECT_EQ(qsadlbr::DECODEANAUDIOFRAME(&report, empty_frame, pcm.data()), 1);
    EXPECT_EQ(qsadmpg::DECODEANAUDIOFRAME(&report, empty_frame, pcm.data()), 0);
    FrameHeaderInfo info{};
    const uint8_t mpeg[4] = {0xFF, 0xFD, 0xB0, 0x00};
    EXPECT_EQ(qsadmpg::GETHEADINFO(&info, mpeg), 1);

    uint8_t lbr_head[32] = {' '};
    const uint8_t block[16] = {'Q', 'U', 'O', 'R', 2, 0, 1, 0, 0x40, 0x1F, 0, 0, 48, 0, 0, 0};
    std::copy(std::begin(block), std::end(block), lbr_head + 16);
    PcmWaveFormat format{};
    const qsadlbr::StreamDecoderPtr lbr(qsadlbr::stream_decoder_create());
    EXPECT_EQ(qsadlbr::stream_decoder_prepare_for_file(lbr.get(), lbr_head, 32, &format, {1, 2, 0}), 768);
    EXPECT_EQ(qsadlbr::stream_decoder_decode(lbr.get(), &report, empty_frame, pcm.data()), 1);
    uint8_t mpeg_head[4] = {0xFF, 0xFD, 0xB0, 0x00};
    const qsadmpg::StreamDecoderPtr mp2(qsadmpg::stream_decoder_create());
    EXPECT_GT(qsadmpg::stream_decoder_prepare_for_file(mp2.get(), mpeg_head, 4, &format, {1, 2, 0}), 0);
}

#ifndef HL_PROBE_ON_SERVERS

TEST(DeviceProbe, RunsOnceAtFirstNeedAndFindsWhatAProbeAtLoadFinds) {
    // Two outputs with volume control: the second offers more formats and is chosen, while
    // the capabilities are those of the last device read.
    virtual_wave::Config config;
    config.outputs = {virtual_wave::Device{"small", {{22050, 1, 16}, {11025, 1, 8}}}, virtual_wave::Device{"large", {}},
                      virtual_wave::Device{"mono", {{44100, 1, 16}}, false}};
    virtual_wave::configure(config);
    ASSERT_EQ(waveOutSetVolume(1, 0x12345678), MMSYSERR_NOERROR);

    const DeviceCaps at_load = hl::decoder::probe_output_devices();
    EXPECT_EQ(at_load.device, 1);
    EXPECT_EQ(at_load.saved_volume, 0x12345678u);
    const unsigned one_probe = virtual_wave::output_caps_reads();
    EXPECT_EQ(one_probe, 3u) << "one capability read per device";

    decode_without_the_device();
    EXPECT_EQ(virtual_wave::output_caps_reads(), one_probe) << "a decode that owes nothing to the device probed it";

    expect_library_found(at_load, qsadlbr::GETSOUNDCAPS, qsadlbr::SETVOLUME, qsadlbr::RESETVOLUME);
    EXPECT_EQ(virtual_wave::output_caps_reads(), 2 * one_probe);
    expect_library_found(at_load, qsadmpg::GETSOUNDCAPS, qsadmpg::SETVOLUME, qsadmpg::RESETVOLUME);
    EXPECT_EQ(virtual_wave::output_caps_reads(), 3 * one_probe);

    // Preparing streams for the device uses what the probe found, without probing again.
    uint8_t mpeg_head[4] = {0xFF, 0xFD, 0xB0, 0x00};
    PcmWaveFormat format{};
    EXPECT_GT(qsadmpg::PREPSYNCSOUND(mpeg_head, 4, &format, {1, 2, 0}), 0);
    const qsadmpg::StreamDecoderPtr own(qsadmpg::stream_decoder_create());
    EXPECT_GT(qsadmpg::stream_decoder_prepare(own.get(), mpeg_head, 4, &format, {1, 2, 0}), 0);
    EXPECT_EQ(virtual_wave::output_caps_reads(), 3 * one_probe);
}

#else

TEST(DeviceProbeOnServers, FindsWhatAProbeAtLoadFinds) {
    const char *server = std::getenv("PULSE_SERVER");
    ASSERT_TRUE(server != nullptr && *server != '\0')
        << "no PulseAudio server: run the tests with scripts/test, which starts private servers";
    const DeviceCaps at_load = hl::decoder::probe_output_devices();
    ASSERT_GT(waveOutGetNumDevs(), 0);
    decode_without_the_device();
    expect_library_found(at_load, qsadlbr::GETSOUNDCAPS, qsadlbr::SETVOLUME, qsadlbr::RESETVOLUME);
    expect_library_found(at_load, qsadmpg::GETSOUNDCAPS, qsadmpg::SETVOLUME, qsadmpg::RESETVOLUME);
}

#endif

}  // namespace
