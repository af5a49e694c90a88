// Players: WavPlayer plays RIFF WAVE PCM; MpegPlayer (MPEG audio Layer II) and LbrPlayer
// decode one frame at a time. Each keeps two device buffers filled from a 55 ms poll.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "decoder/qsadlbr.h"
#include "decoder/qsadmpg.h"
#include "engine/recording_files.h"
#include "engine/sound_file.h"
#include "engine/sound_object.h"
#include "engine/wave_buffer.h"

namespace hl::engine {

class WavPlayer : public SoundObject {
public:
    WavPlayer(HWND notify_window, uint16_t user_value) : SoundObject(notify_window, user_value) {}
    ~WavPlayer() override;
    uint16_t file_type() const override { return FILE_WAV; }
    Status set_parameter(RecorderParameter *parameter) override;
    Status get_parameter(RecorderParameter *parameter) override;
    virtual Status play();
    virtual Status load(MediaLocator *source);
    virtual Status stop();

    void on_timer() override;
    bool playing() const { return (flags_ & kPlaying) != 0; }
    bool loaded() const { return (flags_ & kLoaded) != 0; }
    uint32_t play_time() const { return play_time_; }
    // A recorder owns this player; it alone destroys it.
    bool owned() const { return owned_; }
    void set_owned() { owned_ = true; }

protected:
    virtual Status read_header();
    virtual uint32_t buffer_size() const { return 22000; }
    virtual Status open_source(bool open);
    virtual Status open_decoder(bool open);
    // Bytes of PCM placed at p, 0 at the end of the data, -1 on a read error.
    virtual int32_t fill_buffer(uint8_t *p, uint32_t room);
    virtual bool calc_playtime();
    virtual bool seek(int32_t milliseconds);

    static constexpr uint8_t kPlaying = 2;
    static constexpr uint8_t kLoaded = 8;

    uint8_t flags_ = 0;
    HWAVEOUT output_device_ = 0;
    PcmWaveFormat format_{};
    SoundFile source_;
    uint32_t data_size_ = 0;
    uint32_t data_start_ = 0;
    int32_t start_position_ = 0;
    std::string name_;
    uint16_t source_kind_ = 2;  // none until loaded
    std::array<WaveBuffer, 2> buffers_;
    uint16_t current_buffer_ = 0;
    uint32_t play_time_ = 0;
    uint32_t bytes_read_ = 0;
    int32_t buffers_queued_ = 0;
    // Output bytes before each buffer, so that the level is taken where the device plays.
    std::array<uint64_t, 2> buffer_start_{};
    uint64_t bytes_written_ = 0;

private:
    bool open_device();
    bool allocate_buffers();
    // Hands buffer i with n bytes to the device.
    bool write_buffer(int i, uint32_t n);
    int32_t level();
    // Releases a playback's device, buffers, decoder and source, in that order.
    void release_playback();
    // Bytes the device has played since it opened; nullopt when it cannot say.
    std::optional<uint64_t> output_position();
    // Whether the device played every byte it was given: a device that goes away gives its
    // buffers back unplayed.
    bool device_played_everything();
    // Ends a playback whose device went away, saying so through PARAM_STOP_REASON.
    void lose_device();
    bool owned_ = false;
    uint16_t stop_reason_ = 0;  // STOP_REASON_* of the last playback
    uint32_t played_ms_ = 0;    // what it played before it stopped
};

class MpegPlayer : public WavPlayer {
public:
    using WavPlayer::WavPlayer;
    ~MpegPlayer() override;
    uint16_t file_type() const override { return FILE_MPEG; }

protected:
    Status read_header() override;
    uint32_t buffer_size() const override { return 46080; }
    Status open_decoder(bool open) override;
    int32_t fill_buffer(uint8_t *p, uint32_t room) override;
    bool calc_playtime() override;
    bool seek(int32_t milliseconds) override;

private:
    // Reads the header at the current position when a whole header lies before the
    // frames' end; 1 found, 0 none (end of stream), -1 read error.
    int peek_header(std::optional<MpegHeader> *header);

    std::array<uint8_t, 4> first_header_{};
    uint32_t data_end_ = 0;  // where the frames end and the trailing tags begin
    std::vector<uint8_t> frame_;
    // The player's alone, so players decode side by side; prepared at each load, as the
    // library's one stream would be.
    qsadmpg::StreamDecoderPtr decoder_;
};

class LbrPlayer : public WavPlayer {
public:
    using WavPlayer::WavPlayer;
    ~LbrPlayer() override;
    uint16_t file_type() const override { return FILE_LBR; }

protected:
    Status read_header() override;
    uint32_t buffer_size() const override { return 16128; }
    int32_t fill_buffer(uint8_t *p, uint32_t room) override;
    bool calc_playtime() override;
    bool seek(int32_t milliseconds) override;

private:
    // The player's alone, so players decode side by side; prepared at each load, as the
    // library's one stream would be.
    qsadlbr::StreamDecoderPtr decoder_;
};

}  // namespace hl::engine
