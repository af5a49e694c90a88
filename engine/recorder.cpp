#include "engine/recorder.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>

#include "engine/hlsound.h"
#include "engine/pcm_level.h"
#include "engine/recording_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/trace.h"

namespace hl::engine {

namespace {

// The most sound a WAV recording holds: its multimedia file reaches 2 GiB, within the RIFF
// sizes' 4 GB.
constexpr uint64_t kMaxWavSoundBytes = (uint64_t{INT32_MAX} - kWavHeaderSize) & ~uint64_t{1};

// The most time between two syncs of a recording, less the poll's period, so that the poll that
// finds a sync due is still within the second.
constexpr uint32_t kSyncMs = 1000 - kPollMs;

RecorderParameter notify_parameter(uint16_t message) {
    RecorderParameter parameter{};
    parameter.type = PARAM_NOTIFY_MESSAGE;
    parameter.value = message;
    return parameter;
}

}  // namespace

// Goes through set_parameter() so that the derived fields are filled too: the format gives 16000
// bytes a second, and the 10000 ms limit then makes byte_limit_ 160000.
WavRecorder::WavRecorder(HWND notify_window, uint16_t user_value) : SoundObject(notify_window, user_value) {
    SoundFormat format{16, 1, 8000};
    RecorderParameter parameter{};
    parameter.type = PARAM_FORMAT;
    parameter.pointer = &format;
    set_parameter(&parameter);
    parameter.type = PARAM_TIME_LIMIT;
    parameter.value = 10000;
    set_parameter(&parameter);
    parameter = notify_parameter(0);
    set_parameter(&parameter);
}

WavRecorder::~WavRecorder() {
    end_recording();
    destroy_player();
    discard_store();
    // After a failed write or save the file is what is left of the take: it stays for recovery,
    // which finds it unlocked once the lock goes.
    if (!store_name_.empty() && !keep_store_) ::unlink(store_name_.c_str());
    store_lock_.reset();
}

void WavRecorder::leave_at_exit() noexcept {
    if (!new_store_name_.empty()) ::unlink(new_store_name_.c_str());
    if (!store_name_.empty() && !keep_store_) ::unlink(store_name_.c_str());
}

void WavRecorder::cut_store(uint32_t size) {
    if (store_lock_ && store_lock_->truncate(size)) store_.seek(static_cast<int32_t>(size), SEEK_SET);
}

void WavRecorder::stopped_by(uint16_t reason, int system_error) {
    stop_reason_ = reason;
    system_error_ = system_error;
    if (reason == STOP_REASON_WRITE_FAILED || reason == STOP_REASON_SAVE_FAILED) keep_store_ = true;
}

void WavRecorder::end_recording() {
    if (recording()) stop_recording();
}

Status WavRecorder::set_parameter(RecorderParameter *parameter) {
    if (parameter == nullptr) return STATUS_NO_OBJECT;
    switch (parameter->type) {
    case PARAM_FORMAT: {
        auto *format = static_cast<const SoundFormat *>(parameter->pointer);
        if (format == nullptr) return STATUS_NO_OBJECT;
        if (format->bits_per_sample != 16 || format->channels != 1 || format->samples_per_sec != 8000)
            return STATUS_INVALID_PARAMETER_VALUE;
        format_.format_tag = WAVE_FORMAT_PCM;
        format_.channels = format->channels;
        format_.samples_per_sec = format->samples_per_sec;
        format_.bits_per_sample = format->bits_per_sample;
        format_.block_align = static_cast<uint16_t>(format->bits_per_sample / 8 * format->channels);
        format_.avg_bytes_per_sec = format->samples_per_sec * format_.block_align;
        update_byte_limit();
        return STATUS_OK;
    }
    case PARAM_TIME_LIMIT:
        if (parameter->value < 0 && parameter->value != TIME_LIMIT_NONE) return STATUS_INVALID_PARAMETER_VALUE;
        time_limit_ = parameter->value;
        update_byte_limit();
        return STATUS_OK;
    case PARAM_NOTIFY_MESSAGE: notify_message_ = static_cast<uint16_t>(parameter->value); return STATUS_OK;
    case PARAM_INPUT_DEVICE:
        if (parameter->value != WAVE_MAPPER && (parameter->value < 0 || parameter->value >= waveInGetNumDevs()))
            return STATUS_INVALID_PARAMETER_VALUE;
        input_choice_ = static_cast<uint16_t>(parameter->value);
        return STATUS_OK;
    case PARAM_VOICE_CLEANUP:
        if (parameter->value != 0 && parameter->value != 1) return STATUS_INVALID_PARAMETER_VALUE;
        voice_cleanup_.enable(parameter->value == 1);
        return STATUS_OK;
    default: {
        WavPlayer *player = owned_player();
        return player != nullptr ? player->set_parameter(parameter) : STATUS_INVALID_PARAMETER_TYPE;
    }
    }
}

Status WavRecorder::get_parameter(RecorderParameter *parameter) {
    if (parameter == nullptr) return STATUS_NO_OBJECT;
    WavPlayer *player = owned_player();
    switch (parameter->type) {
    case PARAM_FORMAT: {
        auto *format = static_cast<SoundFormat *>(parameter->pointer);
        if (format == nullptr) return STATUS_INVALID_PARAMETER_VALUE;
        *format = SoundFormat{format_.bits_per_sample, format_.channels, format_.samples_per_sec};
        return STATUS_OK;
    }
    case PARAM_TIME_LIMIT: parameter->value = time_limit_; return STATUS_OK;
    case PARAM_NOTIFY_MESSAGE: parameter->value = notify_message_; return STATUS_OK;
    case PARAM_INPUT_DEVICE: parameter->value = input_choice_; return STATUS_OK;
    case PARAM_VOICE_CLEANUP: parameter->value = voice_cleanup_.enabled() ? 1 : 0; return STATUS_OK;
    case PARAM_PLAY_TIME: return player != nullptr ? player->get_parameter(parameter) : STATUS_OK;
    case PARAM_LEVEL:
        if (recording()) {
            parameter->value = level_;
            return STATUS_OK;
        }
        parameter->value = 0;
        return player != nullptr ? player->get_parameter(parameter) : STATUS_OK;
    case PARAM_STOP_REASON: {
        auto *reason = static_cast<RecorderStopReason *>(parameter->pointer);
        if (reason == nullptr) return STATUS_INVALID_PARAMETER_VALUE;
        RecorderParameter play_time{};
        play_time.type = PARAM_PLAY_TIME;
        if (player != nullptr && !recording()) player->get_parameter(&play_time);
        *reason = RecorderStopReason{stop_reason_, 0, system_error_, static_cast<uint32_t>(play_time.value),
                                     store_name_.empty() ? nullptr : store_name_.c_str()};
        return STATUS_OK;
    }
    case PARAM_STATE:
        if (recording()) return STATUS_RECORDING;
        return player != nullptr ? player->get_parameter(parameter) : STATUS_IDLE;
    default: return STATUS_INVALID_PARAMETER_TYPE;
    }
}

Status WavRecorder::play(bool on) {
    if (recording()) return STATUS_RECORDING;
    WavPlayer *player = owned_player();
    if (on) return player != nullptr ? player->play() : STATUS_NOTHING_TO_PLAY;
    return player != nullptr ? player->stop() : STATUS_OK;
}

Status WavRecorder::record() {
    if (recording()) return STATUS_RECORDING;
    write_status_ = STATUS_OK;
    level_ = 0;
    stopped_by(STOP_REASON_NONE, 0);
    if (!voice_cleanup_.start(static_cast<int>(format_.samples_per_sec))) return STATUS_NO_MEMORY;
    if (open_store(true) != STATUS_OK) return STATUS_OPEN_OUTPUT_FAILED;
    Status status = write_header();
    if (status != STATUS_OK) return abandon_start(status);
    if (!open_device()) return abandon_start(STATUS_SOUND_CARD_FAILED);
    status = open_codec(true);
    if (status != STATUS_OK) return abandon_start(status);
    codec_open_ = true;
    take_limit_ = std::min(byte_limit_, max_sound_bytes());

    // At least one buffer, and no more than the byte limit needs.
    for (int i = 0; i < kBuffers; ++i) {
        WaveBuffer &buffer = buffers_[i];
        if (!buffer.allocate(buffer_size()) ||
            waveInPrepareHeader(input_device_, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return abandon_start(STATUS_NO_MEMORY);
        buffer_count_ = i + 1;
        if (uint64_t(i + 1) * buffer_size() >= take_limit_) break;
    }
    status = queue_buffers();
    if (status != STATUS_OK) return abandon_start(status);
    if (!start_timer(RECORDER_CALLBACK_PROC)) return abandon_start(STATUS_NO_TIMER);
    if (waveInStart(input_device_) != MMSYSERR_NOERROR) return abandon_start(STATUS_SOUND_CARD_FAILED);
    commit_store();
    flags_ |= kRecording;
    return STATUS_OK;
}

Status WavRecorder::queue_buffers() {
    bytes_recorded_ = 0;
    return queue_from_here();
}

Status WavRecorder::queue_from_here() {
    bytes_queued_ = bytes_recorded_;
    current_buffer_ = 0;
    for (int i = 0; i < buffer_count_; ++i) {
        uint64_t length = std::min<uint64_t>(buffer_size(), take_limit_ - bytes_queued_);
        if (length == 0) break;
        buffers_[i].header.dwBufferLength = static_cast<uint32_t>(length);
        buffers_[i].header.dwBytesRecorded = 0;
        if (!buffers_[i].prepared() &&
            waveInPrepareHeader(input_device_, &buffers_[i].header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return STATUS_FAILED;
        if (waveInAddBuffer(input_device_, &buffers_[i].header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return STATUS_FAILED;
        bytes_queued_ += length;
    }
    return STATUS_OK;
}

void WavRecorder::on_timer() {
    // Every buffer filled since the last poll: an input that delivers in bursts fills several.
    while (recording() && take_done_buffer()) {}
    // On the clock, whatever the buffers: a sync is never more than a second after the last.
    if (recording() && store_lock_) store_lock_->flush_if_due(timeGetTime(), kSyncMs);
}

bool WavRecorder::take_done_buffer() {
    WaveBuffer &buffer = buffers_[current_buffer_];
    if (!buffer.done()) return false;
    WAVEHDR &header = buffer.header;
    hl::trace("in - bytes recorded = %lx %ld %ld %ld %ld\n", static_cast<unsigned long>(header.dwFlags),
              static_cast<long>(header.dwBytesRecorded), static_cast<long>(bytes_queued_),
              static_cast<long>(bytes_recorded_), static_cast<long>(take_limit_));
    // While recording, a device hands a buffer back before it is full only as it goes away.
    const bool device_lost = header.dwBytesRecorded < header.dwBufferLength;
    waveInUnprepareHeader(input_device_, &header, sizeof(WAVEHDR));
    header.dwFlags = 0;
    auto *pcm = reinterpret_cast<uint8_t *>(header.lpData);
    errno = 0;
    write_status_ = write_input(pcm, header.dwBytesRecorded);
    level_ = pcm_peak(pcm, header.dwBytesRecorded, format_);
    if (write_status_ == STATUS_OK) write_status_ = keep_playable();
    if (write_status_ != STATUS_OK) {
        stopped_by(STOP_REASON_WRITE_FAILED, errno);
        stop_recording_now();
        return false;
    }
    bytes_recorded_ += header.dwBytesRecorded;
    hl::trace("out - bytes recorded = %ld %ld %ld %ld\n", static_cast<long>(header.dwBytesRecorded),
              static_cast<long>(bytes_queued_), static_cast<long>(bytes_recorded_), static_cast<long>(take_limit_));
    if (bytes_recorded_ >= take_limit_ || device_lost) {
        if (device_lost)
            stopped_by(STOP_REASON_DEVICE_LOST, 0);
        else if (take_limit_ < byte_limit_)
            stopped_by(STOP_REASON_FILE_FULL, 0);
        stop_recording_now();
        return false;
    }
    if (bytes_queued_ < take_limit_) {
        uint64_t length = std::min<uint64_t>(buffer_size(), take_limit_ - bytes_queued_);
        header.dwBufferLength = static_cast<uint32_t>(length);
        header.dwBytesRecorded = 0;
        MMRESULT added = waveInPrepareHeader(input_device_, &header, sizeof(WAVEHDR));
        if (added == MMSYSERR_NOERROR) added = waveInAddBuffer(input_device_, &header, sizeof(WAVEHDR));
        if (added != MMSYSERR_NOERROR) {
            // The device refuses a buffer once it had to drop sound: the take ends at the gap.
            stopped_by(added == MMSYSERR_ERROR ? STOP_REASON_INPUT_OVERRUN : STOP_REASON_DEVICE_LOST, 0);
            stop_recording_now();
            return false;
        }
        bytes_queued_ += length;
    }
    current_buffer_ = static_cast<uint16_t>((current_buffer_ + 1) % buffer_count_);
    return true;
}

Status WavRecorder::pause(bool on) {
    if (!recording()) return STATUS_IDLE;
    if (on == paused_) return STATUS_OK;
    if (on) {
        waveInReset(input_device_);
        write_reset_buffers();
        if (!recording()) return STATUS_OK;  // a write failed: the take ended
        if (bytes_recorded_ >= take_limit_) {
            stop_recording_now();  // the last buffers completed the take
            return STATUS_OK;
        }
        if (store_lock_) store_lock_->flush();
        paused_ = true;
        level_ = 0;
        return STATUS_OK;
    }
    paused_ = false;
    if (queue_from_here() != STATUS_OK || waveInStart(input_device_) != MMSYSERR_NOERROR) {
        stopped_by(STOP_REASON_DEVICE_LOST, 0);
        stop_recording_now();
        return STATUS_SOUND_CARD_FAILED;
    }
    return STATUS_OK;
}

void WavRecorder::write_reset_buffers() {
    for (int k = 0; k < buffer_count_; ++k) {
        WaveBuffer &buffer = buffers_[(current_buffer_ + k) % buffer_count_];
        if (!buffer.prepared() || !buffer.done()) continue;
        WAVEHDR &header = buffer.header;
        waveInUnprepareHeader(input_device_, &header, sizeof(WAVEHDR));
        header.dwFlags = 0;
        errno = 0;
        write_status_ = write_input(reinterpret_cast<uint8_t *>(header.lpData), header.dwBytesRecorded);
        if (write_status_ == STATUS_OK) write_status_ = keep_playable();
        if (write_status_ != STATUS_OK) {
            stopped_by(STOP_REASON_WRITE_FAILED, errno);
            stop_recording_now();
            return;
        }
        bytes_recorded_ += header.dwBytesRecorded;
    }
}

Status WavRecorder::write_input(uint8_t *pcm, uint32_t length) {
    voice_cleanup_.process(pcm, length);
    return write_data(pcm, length);
}

// Also reports on a recording that ended by itself: the stored status is returned once and then
// reset, so a second call gives STATUS_OK.
Status WavRecorder::stop_recording() {
    if (recording()) stop_recording_now();
    return std::exchange(write_status_, STATUS_OK);
}

void WavRecorder::stop_recording_now() {
    kill_timer();
    waveInReset(input_device_);
    // Every completed buffer, in the order the device filled them.
    for (int k = 0; k < buffer_count_; ++k) {
        WaveBuffer &buffer = buffers_[(current_buffer_ + k) % buffer_count_];
        if (write_status_ != STATUS_OK || !buffer.prepared() || !buffer.done()) continue;
        errno = 0;
        write_status_ = write_input(reinterpret_cast<uint8_t *>(buffer.header.lpData), buffer.header.dwBytesRecorded);
        if (write_status_ != STATUS_OK) stopped_by(STOP_REASON_WRITE_FAILED, errno);
    }
    release_buffers();
    voice_cleanup_.stop();
    errno = 0;
    Status closed = open_codec(false);
    codec_open_ = false;
    if (write_status_ == STATUS_OK && closed != STATUS_OK) {
        write_status_ = closed;
        stopped_by(STOP_REASON_WRITE_FAILED, errno);
    }
    open_store(false);
    if (store_lock_) store_lock_->flush();
    level_ = 0;
    waveInClose(input_device_);
    input_device_ = 0;
    replace_player();
    notify(NOTIFY_RECORDING_ENDED);
    flags_ &= static_cast<uint8_t>(~kRecording);
    paused_ = false;
}

// Undoes a start from any point. The device handle and codec_open_ tell how far record() got; the
// previous recording and its player stay as they were.
Status WavRecorder::abandon_start(Status status) {
    kill_timer();
    if (input_device_ != 0) waveInReset(input_device_);
    release_buffers();
    if (codec_open_) open_codec(false);
    codec_open_ = false;
    discard_store();
    if (input_device_ != 0) waveInClose(input_device_);
    input_device_ = 0;
    return status;
}

// Goes over the whole array rather than buffer_count_, because a buffer that was allocated but
// failed to prepare is not counted. The device must be reset already and still open.
void WavRecorder::release_buffers() {
    for (WaveBuffer &buffer : buffers_) {
        if (buffer.prepared()) waveInUnprepareHeader(input_device_, &buffer.header, sizeof(WAVEHDR));
        buffer.release();
    }
    buffer_count_ = 0;
}

bool WavRecorder::open_device() {
    if (input_choice_ != WAVE_MAPPER) {
        if (waveInOpen(&input_device_, input_choice_, &format_, nullptr, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
            return true;
        input_device_ = 0;
        return false;
    }
    uint16_t count = waveInGetNumDevs();
    for (uint16_t device = 0; device < count; ++device)
        if (waveInOpen(&input_device_, device, &format_, nullptr, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) return true;
    input_device_ = 0;
    return false;
}

Status WavRecorder::save_as(MediaLocator *target) {
    if (target == nullptr) return STATUS_INVALID_PARAMETER_VALUE;
    if (store_name_.empty()) return STATUS_NOTHING_TO_SAVE;
    if (recording()) return STATUS_RECORDING;
    Status status;
    switch (target->kind) {
    case SAVE_FILE: {
        if (target->data == nullptr) return STATUS_OPEN_OUTPUT_FAILED;
        uint32_t copied = 0;
        errno = 0;
        status = copy_recording_to_file(store_name_, static_cast<const char *>(target->data), &copied);
        if (status == STATUS_OK) target->size = copied;
        break;
    }
    case SAVE_MEMORY: {
        void *block = nullptr;
        uint32_t size = 0;
        status = copy_recording_to_memory(store_name_, &block, &size);
        target->data = block;
        target->size = size;
        break;
    }
    default: return STATUS_INVALID_PARAMETER_TYPE;
    }
    if (status == STATUS_OK) {
        target->file_type = file_type();
        if (target->kind == SAVE_FILE) keep_store_ = false;
    } else if (target->kind == SAVE_FILE) {
        stopped_by(STOP_REASON_SAVE_FAILED, errno);
    }
    return status;
}

Status WavRecorder::attach_player(uint16_t handle) {
    if (handle == 0) return STATUS_INVALID_PARAMETER_VALUE;
    if (recording()) return STATUS_RECORDING;
    WavPlayer *player = find_as<WavPlayer>(handle);
    // A player has one owner: a second would destroy it under the first.
    if (player == nullptr || (player->owned() && handle != player_)) return STATUS_INVALID_PARAMETER_VALUE;
    // Attaching the same handle again must not destroy the player; it only passes on the current
    // notify message.
    if (handle != player_) {
        destroy_player();
        player_ = handle;
        player->set_owned();
    }
    RecorderParameter parameter = notify_parameter(notify_message_);
    player->set_parameter(&parameter);
    return STATUS_OK;
}

// Looks the handle up on each call instead of keeping a pointer, so the result can be null even
// when player_ is set.
WavPlayer *WavRecorder::owned_player() { return player_ != 0 ? find_as<WavPlayer>(player_) : nullptr; }

void WavRecorder::destroy_player() {
    // player_ is zeroed before the object goes, so nothing called during its destruction can find
    // it through this recorder.
    if (player_ != 0) destroy_object(std::exchange(player_, 0));
}

// A failure leaves the recorder with no player, though the recording can still be saved from
// store_name_. The player is registered before it loads, so a failed load is undone through its
// handle.
void WavRecorder::replace_player() {
    destroy_player();
    std::unique_ptr<WavPlayer> made = make_player();
    if (!made) return;
    uint16_t handle = register_object(std::move(made));
    WavPlayer *player = find_as<WavPlayer>(handle);
    if (player == nullptr) return;
    MediaLocator source{SOURCE_FILE, 0, store_name_.data(), static_cast<uint32_t>(store_name_.size())};
    if (player->load(&source) != STATUS_OK) {
        destroy_object(handle);
        return;
    }
    player->set_owned();
    player_ = handle;
    RecorderParameter parameter = notify_parameter(notify_message_);
    player->set_parameter(&parameter);
}

std::unique_ptr<WavPlayer> WavRecorder::make_player() {
    try {
        return std::make_unique<WavPlayer>(notify_window(), user_value());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

Status WavRecorder::write_header() {
    // The sizes in this header are not final; the two positions kept here let patch_wav_sizes()
    // fill them in later.
    auto header = wav_header(format_);
    riff_size_position_ = kWavRiffSizeOffset;
    data_size_position_ = kWavDataSizeOffset;
    return store_.write(header.data(), header.size()) ? STATUS_OK : STATUS_WRITE_FAILED;
}

uint64_t WavRecorder::max_sound_bytes() const { return kMaxWavSoundBytes; }

void WavRecorder::update_byte_limit() {
    if (time_limit_ == TIME_LIMIT_NONE) {
        byte_limit_ = UINT64_MAX;
        return;
    }
    // 64-bit: bytes per second x a long limit overflows 32 bits.
    byte_limit_ = uint64_t{format_.avg_bytes_per_sec} * static_cast<uint64_t>(std::max(time_limit_, 0)) / 1000;
}

Status WavRecorder::open_store(bool open) {
    if (!open) {
        store_.close();
        return STATUS_OK;
    }
    // Each recording goes to a new file, which replaces the previous recording only once the
    // recording has started: a failed start leaves the previous one intact.
    new_store_lock_ = RecordingLock::create(file_type() == FILE_LBR ? ".lbr" : ".wav");
    if (!new_store_lock_) return STATUS_OPEN_OUTPUT_FAILED;
    new_store_name_ = new_store_lock_->name();
    store_ = SoundFile::create(new_store_name_);
    if (!store_.is_open()) {
        discard_store();
        return STATUS_OPEN_OUTPUT_FAILED;
    }
    return STATUS_OK;
}

// The first recording keeps its new name; later ones are renamed over the old file, so store_name_
// stays the same. If renaming fails, the old file is removed and the new name adopted.
void WavRecorder::commit_store() {
    if (store_name_.empty()) {
        store_name_ = std::move(new_store_name_);
    } else if (std::rename(new_store_name_.c_str(), store_name_.c_str()) != 0) {
        ::unlink(store_name_.c_str());
        store_name_ = std::move(new_store_name_);
    }
    // Has to be emptied, as discard_store() unlinks whatever it names.
    new_store_name_.clear();
    store_lock_ = std::move(new_store_lock_);
    new_store_lock_.reset();
}

// Removes only a file that is not yet committed; after commit_store() it just closes store_.
void WavRecorder::discard_store() {
    store_.close();
    if (!new_store_name_.empty()) ::unlink(new_store_name_.c_str());
    new_store_name_.clear();
    new_store_lock_.reset();
}

// PCM has no codec to open; closing completes the header with the final sizes.
Status WavRecorder::open_codec(bool open) {
    if (open) return STATUS_OK;
    return patch_wav_sizes(store_, riff_size_position_, data_size_position_);
}

// Patching moves the file position into the header, so without the seek to the end the next
// write_data() would overwrite earlier bytes.
Status WavRecorder::keep_playable() {
    if (patch_wav_sizes(store_, riff_size_position_, data_size_position_) != STATUS_OK || store_.seek(0, SEEK_END) < 0)
        return STATUS_WRITE_FAILED;
    return STATUS_OK;
}

Status WavRecorder::write_data(const uint8_t *p, uint32_t length) {
    while (length > 0) {
        uint32_t piece = std::min(length, kCopyPiece);
        if (!store_.write(p, piece)) return STATUS_WRITE_FAILED;
        p += piece;
        length -= piece;
    }
    return STATUS_OK;
}

}  // namespace hl::engine
