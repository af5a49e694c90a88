#include "engine/player.h"

#include <algorithm>
#include <optional>

#include "engine/hlsound.h"
#include "engine/pcm_level.h"
#include "platform/trace.h"

namespace hl::engine {

WavPlayer::~WavPlayer() { stop(); }

Status WavPlayer::set_parameter(RecorderParameter *parameter) {
    if (parameter == nullptr) return STATUS_NO_OBJECT;
    switch (parameter->type) {
    case PARAM_NOTIFY_MESSAGE: notify_message_ = static_cast<uint16_t>(parameter->value); return STATUS_OK;
    case PARAM_START_POSITION:
        if (!loaded()) return STATUS_FAILED;
        if (parameter->value < 0 || static_cast<uint32_t>(parameter->value) > play_time_)
            return STATUS_INVALID_PARAMETER_VALUE;
        start_position_ = parameter->value;
        return STATUS_OK;
    default: return STATUS_OK;
    }
}

Status WavPlayer::get_parameter(RecorderParameter *parameter) {
    if (parameter == nullptr) return STATUS_NO_OBJECT;
    switch (parameter->type) {
    case PARAM_FORMAT: {
        auto *format = static_cast<SoundFormat *>(parameter->pointer);
        if (format == nullptr) return STATUS_NO_OBJECT;
        *format = SoundFormat{format_.bits_per_sample, format_.channels, format_.samples_per_sec};
        return STATUS_OK;
    }
    case PARAM_NOTIFY_MESSAGE: parameter->value = notify_message_; return STATUS_OK;
    case PARAM_PLAY_TIME: parameter->value = static_cast<int32_t>(play_time_); return STATUS_OK;
    case PARAM_LEVEL: parameter->value = level(); return STATUS_OK;
    case PARAM_STATE: return playing() ? STATUS_PLAYING : STATUS_IDLE;
    case PARAM_STOP_REASON: {
        auto *reason = static_cast<RecorderStopReason *>(parameter->pointer);
        if (reason == nullptr) return STATUS_NO_OBJECT;
        *reason = RecorderStopReason{stop_reason_, 0, 0, stop_reason_ == STOP_REASON_NONE ? 0 : played_ms_, nullptr};
        return STATUS_OK;
    }
    default: return STATUS_INVALID_PARAMETER_TYPE;
    }
}

Status WavPlayer::load(MediaLocator *source) {
    if (source == nullptr) return STATUS_NO_OBJECT;
    stop();  // the playing source is about to be replaced
    // Cleared before the checks, so a load that fails leaves play() with nothing to play rather
    // than the old source.
    flags_ &= static_cast<uint8_t>(~kLoaded);
    start_position_ = 0;
    if (source->kind != SOURCE_FILE || source->data == nullptr) return STATUS_INVALID_PARAMETER_VALUE;
    name_ = static_cast<const char *>(source->data);
    source_kind_ = SOURCE_FILE;
    if (open_source(true) != STATUS_OK) return STATUS_OPEN_INPUT_FAILED;
    Status status = read_header();
    if (status == STATUS_OK && !calc_playtime()) status = STATUS_FAILED;
    // The header is all that load() needs; play() opens the file again by name_.
    open_source(false);
    if (status != STATUS_OK) return status;
    flags_ |= kLoaded;
    source->file_type = file_type();
    return STATUS_OK;
}

Status WavPlayer::play() {
    if (playing()) return STATUS_OK;
    if (!loaded()) return STATUS_NOTHING_TO_PLAY;
    if (open_source(true) != STATUS_OK) return STATUS_OPEN_INPUT_FAILED;
    Status status = read_header();
    bytes_read_ = 0;
    if (status == STATUS_OK &&
        (source_.seek(static_cast<int32_t>(data_start_), SEEK_SET) != static_cast<int32_t>(data_start_) ||
         !seek(start_position_)))
        status = STATUS_FAILED;
    if (status == STATUS_OK && !open_device()) status = STATUS_SOUND_CARD_FAILED;
    if (status == STATUS_OK) status = open_decoder(true);
    if (status == STATUS_OK && !allocate_buffers()) status = STATUS_NO_MEMORY;
    if (status != STATUS_OK) {
        release_playback();
        return status;
    }

    current_buffer_ = 0;
    buffers_queued_ = 0;
    bytes_written_ = 0;
    stop_reason_ = STOP_REASON_NONE;
    waveOutPause(output_device_);
    for (int i = 0; i < static_cast<int>(buffers_.size()); ++i) {
        int32_t n = fill_buffer(reinterpret_cast<uint8_t *>(buffers_[i].header.lpData), buffer_size());
        if (n < 0) status = STATUS_READ_FAILED;
        if (n <= 0) break;
        if (!write_buffer(i, static_cast<uint32_t>(n))) {
            status = STATUS_SOUND_CARD_FAILED;
            break;
        }
        ++buffers_queued_;
    }
    waveOutRestart(output_device_);
    if (status == STATUS_OK && buffers_queued_ > 0 && !start_timer(PLAYER_CALLBACK_PROC)) status = STATUS_NO_TIMER;
    if (status != STATUS_OK) {
        release_playback();
        return status;
    }
    if (buffers_queued_ == 0) {
        // Nothing to play from here: no buffer will ever complete, so end now.
        release_playback();
        notify(NOTIFY_PLAYBACK_ENDED);
        return STATUS_OK;
    }
    flags_ |= kPlaying;
    return STATUS_OK;
}

void WavPlayer::on_timer() {
    WaveBuffer &buffer = buffers_[current_buffer_];
    if (!playing() || !buffer.done()) return;
    waveOutUnprepareHeader(output_device_, &buffer.header, sizeof(WAVEHDR));
    buffer.header.dwFlags = 0;
    if (--buffers_queued_ <= 0) {
        if (!device_played_everything()) return lose_device();
        stop();
        return;
    }
    int32_t n = fill_buffer(reinterpret_cast<uint8_t *>(buffer.header.lpData), buffer_size());
    if (n < 0) {
        stop();
        return;
    }
    if (n > 0) {
        if (waveOutPrepareHeader(output_device_, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
            !write_buffer(current_buffer_, static_cast<uint32_t>(n))) {
            if (!device_played_everything()) return lose_device();
            stop();
            return;
        }
        ++buffers_queued_;
    }
    current_buffer_ ^= 1;
}

// Does nothing when not playing, so the destructor and load() can call it at will without
// notifying an end that never happened.
Status WavPlayer::stop() {
    if (!playing()) return STATUS_OK;
    kill_timer();
    release_playback();
    notify(NOTIFY_PLAYBACK_ENDED);
    flags_ &= static_cast<uint8_t>(~kPlaying);
    return STATUS_OK;
}

std::optional<uint64_t> WavPlayer::output_position() {
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(output_device_, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
        return std::nullopt;
    return time.u.cb;
}

bool WavPlayer::device_played_everything() {
    const std::optional<uint64_t> played = output_position();
    return !played || *played >= bytes_written_;
}

void WavPlayer::lose_device() {
    const uint64_t played = output_position().value_or(0);
    const uint32_t rate = format_.avg_bytes_per_sec;  // a copy: the record is packed
    played_ms_ = static_cast<uint32_t>(static_cast<uint64_t>(start_position_) + played * 1000 / std::max(rate, 1u));
    trace("player: the sound device went away after %u ms\n", played_ms_);
    stop_reason_ = STOP_REASON_DEVICE_LOST;  // before the stop, whose notification may be read at once
    stop();
}

// Takes the first device that accepts format_. CALLBACK_NULL means that the device reports
// nothing, so on_timer() has to poll for finished buffers.
bool WavPlayer::open_device() {
    uint16_t count = waveOutGetNumDevs();
    for (uint16_t device = 0; device < count; ++device)
        if (waveOutOpen(&output_device_, device, &format_, nullptr, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) return true;
    output_device_ = 0;
    return false;
}

bool WavPlayer::write_buffer(int i, uint32_t n) {
    WAVEHDR &header = buffers_[i].header;
    header.dwBufferLength = n;
    // Taken before bytes_written_ grows: two full 22000-byte buffers start at 0 and 22000, and the
    // next at 44000.
    buffer_start_[i] = bytes_written_;
    if (waveOutWrite(output_device_, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
    bytes_written_ += n;
    return true;
}

int32_t WavPlayer::level() {
    if (!playing() || output_device_ == 0) return 0;
    const std::optional<uint64_t> position = output_position();
    if (!position) return 0;
    const uint64_t at = *position;
    const uint32_t align = std::max<uint32_t>(format_.block_align, 1);
    const uint32_t window = std::max<uint32_t>(format_.avg_bytes_per_sec / 10 / align, 1) * align;
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        const WAVEHDR &header = buffers_[i].header;
        if (!buffers_[i].allocated() || at < buffer_start_[i] || at >= buffer_start_[i] + header.dwBufferLength)
            continue;
        const auto offset = static_cast<uint32_t>(at - buffer_start_[i]) / align * align;
        const uint32_t n = std::min(window, header.dwBufferLength - offset);
        return pcm_peak(reinterpret_cast<const uint8_t *>(header.lpData) + offset, n, format_);
    }
    return 0;
}

bool WavPlayer::allocate_buffers() {
    for (WaveBuffer &buffer : buffers_)
        if (!buffer.allocate(buffer_size()) ||
            waveOutPrepareHeader(output_device_, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return false;
    return true;
}

void WavPlayer::release_playback() {
    kill_timer();
    // Makes the device give back its queued buffers, without which their headers cannot be
    // unprepared; it stays open until that is done.
    if (output_device_ != 0) waveOutReset(output_device_);
    for (WaveBuffer &buffer : buffers_) {
        if (buffer.prepared()) waveOutUnprepareHeader(output_device_, &buffer.header, sizeof(WAVEHDR));
        buffer.release();
    }
    open_decoder(false);
    open_source(false);
    if (output_device_ != 0) waveOutClose(output_device_);
    output_device_ = 0;
}

Status WavPlayer::read_header() {
    WavLayout layout;
    Status status = check_riff(source_, &layout);
    // format_, data_size_ and data_start_ change only together, after the header has passed.
    if (status != STATUS_OK) return status;
    format_ = layout.format;
    data_size_ = layout.data_size;
    data_start_ = layout.data_start;
    return STATUS_OK;
}

Status WavPlayer::open_source(bool open) {
    if (!open) {
        source_.close();
        return STATUS_OK;
    }
    MediaLocator locator{source_kind_, 0, name_.data(), static_cast<uint32_t>(name_.size())};
    source_ = open_source_file(locator);
    return source_.is_open() ? STATUS_OK : STATUS_OPEN_INPUT_FAILED;
}

Status WavPlayer::open_decoder(bool) { return STATUS_OK; }

int32_t WavPlayer::fill_buffer(uint8_t *p, uint32_t room) {
    // The inner min keeps the subtraction from wrapping below zero. With 50000 bytes of data and
    // room for 22000, the calls ask for 22000, 22000, 6000 and then nothing.
    uint32_t n = std::min(room, data_size_ - std::min(bytes_read_, data_size_));
    if (n == 0) return 0;
    bytes_read_ += n;
    return source_.read(p, n);
}

bool WavPlayer::calc_playtime() {
    // 64-bit: data size x 1000 overflows 32 bits beyond about 4 MB.
    uint64_t ms = uint64_t{data_size_} * 1000 / format_.avg_bytes_per_sec;
    play_time_ = static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
    hl::trace("WavPlayer::calc_playtime = %ld\n", static_cast<long>(play_time_));
    return true;
}

bool WavPlayer::seek(int32_t milliseconds) {
    // play() has already placed the source at data_start_, so nothing is left to do.
    if (milliseconds <= 0) return true;
    uint64_t bytes = uint64_t(milliseconds) * format_.avg_bytes_per_sec / 1000;
    // Rounds down to a whole block, or channels and sample bytes would be read out of step: 333 ms
    // at 176400 bytes a second is 58741, cut to 58740 with 4-byte blocks.
    uint64_t offset = bytes / format_.block_align * format_.block_align;
    uint64_t target = data_start_ + offset;
    if (target > INT32_MAX) return false;
    // Fill counts from here, so that it still stops at the end of the data chunk.
    bytes_read_ = static_cast<uint32_t>(offset);
    return source_.seek(static_cast<int32_t>(target), SEEK_SET) == static_cast<int32_t>(target);
}

}  // namespace hl::engine
