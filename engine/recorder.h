// Recorders: WavRecorder records 8000 Hz 16-bit mono PCM into a RIFF WAVE file, LbrRecorder
// into an LBR file through the encoder. Each records into its own temporary file, polls up to
// four device buffers from a 55 ms timer, and owns at most one player.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "encoder/lbr_encoder.h"
#include "engine/player.h"
#include "engine/record_cleanup.h"
#include "engine/recording_store.h"
#include "engine/sound_file.h"
#include "engine/sound_object.h"
#include "engine/wave_buffer.h"

namespace hl::engine {

class WavRecorder : public SoundObject {
public:
    WavRecorder(HWND notify_window, uint16_t user_value);
    ~WavRecorder() override;
    uint16_t file_type() const override { return FILE_WAV; }
    Status set_parameter(RecorderParameter *parameter) override;
    Status get_parameter(RecorderParameter *parameter) override;
    virtual Status play(bool on);

    Status record();
    // 0, or how the recording's writing failed (also once after it stopped on its own).
    Status stop_recording();
    // Pauses or resumes the recording running; see VIRT_REC_PAUSE.
    Status pause(bool on);
    Status save_as(MediaLocator *target);
    Status attach_player(uint16_t player);
    void on_timer() override;
    void leave_at_exit() noexcept override;

    bool recording() const { return (flags_ & kRecording) != 0; }
    uint16_t player() const { return player_; }
    const std::string &store_name() const { return store_name_; }

protected:
    virtual Status write_header();
    virtual void update_byte_limit();
    virtual uint32_t buffer_size() const { return 2000; }
    // The most sound the recording's file can hold, in bytes of PCM.
    virtual uint64_t max_sound_bytes() const;
    virtual Status open_store(bool open);
    virtual Status open_codec(bool open);
    virtual Status write_data(const uint8_t *p, uint32_t length);
    // Leaves the file playable up to what was written so far.
    virtual Status keep_playable();
    virtual std::unique_ptr<WavPlayer> make_player();

    // Ends an active recording with the object's own operations; for destructors.
    void end_recording();
    // What PARAM_STOP_REASON tells; a failed write or save keeps the file for recovery.
    void stopped_by(uint16_t reason, int system_error);
    // Cuts the recording's file to `size` bytes, dropping what a failed write left half done.
    void cut_store(uint32_t size);

    SoundFile store_;

private:
    static constexpr uint8_t kRecording = 2;
    static constexpr int kBuffers = 4;

    WavPlayer *owned_player();
    void destroy_player();
    bool open_device();
    // Writes the next buffer the device has filled, if it has; false when there was none or the
    // recording stopped.
    bool take_done_buffer();
    Status queue_buffers();
    // Hands the device every buffer, for what is left of the take.
    Status queue_from_here();
    // Writes what the device had put in buffers when it was reset, in order.
    void write_reset_buffers();
    // What the device recorded, cleaned when PARAM_VOICE_CLEANUP asks, to the file.
    Status write_input(uint8_t *pcm, uint32_t length);
    // Undoes a start that failed: device, buffers, codec, the new temporary file.
    Status abandon_start(Status status);
    void release_buffers();
    // Finishes the file, releases the device and makes the player for the recording.
    void stop_recording_now();
    // The new recording replaces the previous one under the store name.
    void commit_store();
    void discard_store();
    void replace_player();

    uint16_t player_ = 0;
    uint8_t flags_ = 0;
    bool paused_ = false;  // recording, with no buffer at the device
    HWAVEIN input_device_ = 0;
    uint16_t input_choice_ = WAVE_MAPPER;  // PARAM_INPUT_DEVICE
    PcmWaveFormat format_{};
    std::string store_name_;
    std::string new_store_name_;  // the file the current recording goes to
    // Held while the file is ours, so that recovery never takes a running program's recording.
    std::optional<RecordingLock> store_lock_;
    std::optional<RecordingLock> new_store_lock_;
    int32_t level_ = 0;  // peak of the last buffer recorded
    RecordCleanup voice_cleanup_;
    std::array<WaveBuffer, kBuffers> buffers_;
    int buffer_count_ = 0;
    uint16_t current_buffer_ = 0;
    int32_t time_limit_ = 10000;
    uint64_t byte_limit_ = 0;  // of the time limit; UINT64_MAX without one
    uint64_t take_limit_ = 0;  // of the recording running: the byte limit within the file's reach
    uint64_t bytes_queued_ = 0;
    uint64_t bytes_recorded_ = 0;
    uint32_t data_size_position_ = 0;
    uint32_t riff_size_position_ = 0;
    bool codec_open_ = false;
    Status write_status_ = STATUS_OK;  // first write failure of the last recording
    uint16_t stop_reason_ = 0;         // STOP_REASON_*
    int system_error_ = 0;
    bool keep_store_ = false;  // the file outlives the recorder, for recovery
};

class LbrRecorder : public WavRecorder {
public:
    LbrRecorder(HWND notify_window, uint16_t user_value);
    ~LbrRecorder() override;
    uint16_t file_type() const override { return FILE_LBR; }
    Status set_parameter(RecorderParameter *parameter) override;
    Status get_parameter(RecorderParameter *parameter) override;

protected:
    Status write_header() override;
    uint32_t buffer_size() const override { return 7680; }
    // An LBR file's frames are about a twelfth of their sound: they reach the file's limit
    // long after a write would say so.
    uint64_t max_sound_bytes() const override { return UINT64_MAX; }
    Status open_codec(bool open) override;
    Status write_data(const uint8_t *p, uint32_t length) override;
    // Frames are appended whole, so the file is always playable.
    Status keep_playable() override { return STATUS_OK; }
    std::unique_ptr<WavPlayer> make_player() override;

private:
    LbrEncoder *encoder_ = nullptr;  // while recording
    uint16_t sf_spread_ = 21;
    uint16_t kbps_ = 8;
};

}  // namespace hl::engine
