// In-process wave devices on the platform clock: outputs keep what they are
// given, inputs record their source, each at the byte rate of its format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/devices/virtual_source.h"
#include "platform/devices/virtual_wave.h"
#include "platform/devices/wave_backend.h"

namespace hl::devices {
namespace {

using virtual_wave::Format;

struct DeviceState {
    virtual_wave::Device config;
    // Set by unplug() and cleared only when the devices are configured anew.
    bool unplugged = false;
    uint32_t volume = 0xFFFFFFFF;
    virtual_wave::Played played;
};

class VirtualBackend;

// One open device. Shared with the clock callbacks it schedules, which find it
// closed once its handle is gone.
class Clocked : public std::enable_shared_from_this<Clocked> {
public:
    Clocked(VirtualBackend &backend, uint16_t device, const PcmWaveFormat &format, OutputQueue *output,
            InputQueue *input, std::shared_ptr<const virtual_wave::Source> source, uint32_t burst_ms)
        : backend_(backend),
          device_(device),
          format_(format),
          output_(output),
          input_(input),
          reader_(std::move(source), format),
          burst_ms_(burst_ms),
          anchor_ms_(timeGetTime()) {}

    // Plays or records what the time since the last update is worth, then asks
    // the clock to come back when the current buffer will be done.
    void update();
    void close();
    void lose();
    uint16_t device() const { return device_; }
    bool is_output() const { return output_ != nullptr; }

private:
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps past zero. At
    // 44100 Hz and 4 bytes a frame, 10 ms give 1764 bytes, while 3 ms give 529, which ends inside
    // a frame. Callers measure from the anchor and not from the last update, so the rounding does
    // not add up.
    uint64_t bytes_between(uint32_t from_ms, uint32_t to_ms) const {
        return uint64_t{static_cast<uint32_t>(to_ms - from_ms)} * format_.samples_per_sec * format_.block_align / 1000;
    }
    // The methods ending in _locked expect the caller to hold mutex_.
    void play_locked(uint64_t bytes, uint32_t now);
    void record_locked(uint64_t bytes, uint32_t now);
    void schedule_locked(uint32_t now);

    VirtualBackend &backend_;
    const uint16_t device_;
    const PcmWaveFormat format_;
    OutputQueue *const output_;
    InputQueue *const input_;
    SourceReader reader_;
    const uint32_t burst_ms_;

    std::mutex mutex_;
    bool closed_ = false;
    // Whether the input was started at the last update.
    bool recording_ = false;
    // Bytes moved so far, and the clock time from which the byte rate counts.
    uint64_t done_bytes_ = 0;
    uint32_t anchor_ms_;
    // The value of done_bytes_ at anchor_ms_. The two anchors move together, or the byte target in
    // update() would jump.
    uint64_t anchor_bytes_ = 0;
    // When the latest scheduled wake-up is due; empty if none is pending.
    std::optional<uint32_t> wake_at_;
};

class VirtualStream : public WaveStream {
public:
    explicit VirtualStream(std::shared_ptr<Clocked> clocked) : clocked_(std::move(clocked)) {}
    // Closes explicitly, because a clock callback or a list from open_streams() may still hold the
    // Clocked after this handle is gone.
    ~VirtualStream() override { clocked_->close(); }
    void catch_up() override { clocked_->update(); }
    void queue_changed() override { clocked_->update(); }

private:
    std::shared_ptr<Clocked> clocked_;
};

class VirtualBackend : public WaveBackend {
public:
    VirtualBackend() {
        virtual_wave::Config untested;
        untested.played_kept = virtual_wave::kPlayedTail;
        configure_devices(untested);
    }

    void configure(const virtual_wave::Config &config) {
        std::lock_guard lock(mutex_);
        configure_devices(config);
    }

    // Takes the place of the environment's source and clears a remembered failure, so inputs can
    // open again. Streams already open keep the source they share.
    void set_source(virtual_wave::Source source) {
        std::lock_guard lock(mutex_);
        source_ = std::make_shared<const virtual_wave::Source>(std::move(source));
        source_error_.clear();
    }

    uint16_t count(Direction direction) override {
        std::lock_guard lock(mutex_);
        return static_cast<uint16_t>(devices(direction).size());
    }

    MMRESULT caps(uint16_t device, WAVEINCAPS &caps) override {
        std::lock_guard lock(mutex_);
        if (device >= inputs_.size()) return MMSYSERR_BADDEVICEID;
        fill_caps(caps, inputs_[device].config);
        return MMSYSERR_NOERROR;
    }

    MMRESULT caps(uint16_t device, WAVEOUTCAPS &caps) override {
        std::lock_guard lock(mutex_);
        ++output_caps_reads_;
        if (device >= outputs_.size()) return MMSYSERR_BADDEVICEID;
        const virtual_wave::Device &d = outputs_[device].config;
        fill_caps(caps, d);
        caps.dwSupport = d.volume ? WAVECAPS_VOLUME | WAVECAPS_LRVOLUME : 0;
        return MMSYSERR_NOERROR;
    }

    MMRESULT query(Direction direction, uint16_t device, const PcmWaveFormat &format) override {
        std::lock_guard lock(mutex_);
        return check_open(direction, device, format);
    }

    MMRESULT open_output(uint16_t device, const PcmWaveFormat &format, OutputQueue &queue,
                         std::unique_ptr<WaveStream> &stream) override {
        return open(Direction::output, device, format, &queue, nullptr, stream);
    }

    MMRESULT open_input(uint16_t device, const PcmWaveFormat &format, InputQueue &queue,
                        std::unique_ptr<WaveStream> &stream) override {
        return open(Direction::input, device, format, nullptr, &queue, stream);
    }

    MMRESULT get_volume(uint16_t device, uint32_t &volume) override {
        std::lock_guard lock(mutex_);
        if (device >= outputs_.size()) return MMSYSERR_BADDEVICEID;
        if (!outputs_[device].config.volume) return MMSYSERR_NOTSUPPORTED;
        volume = outputs_[device].volume;
        return MMSYSERR_NOERROR;
    }

    MMRESULT set_volume(uint16_t device, uint32_t volume) override {
        std::lock_guard lock(mutex_);
        if (device >= outputs_.size()) return MMSYSERR_BADDEVICEID;
        if (!outputs_[device].config.volume) return MMSYSERR_NOTSUPPORTED;
        outputs_[device].volume = volume;
        return MMSYSERR_NOERROR;
    }

    void keep_played(uint16_t device, const uint8_t *data, size_t size) {
        std::lock_guard lock(mutex_);
        if (device >= outputs_.size()) return;
        std::vector<uint8_t> &bytes = outputs_[device].played.bytes;
        bytes.insert(bytes.end(), data, data + size);
        // Cut back to the tail once it is twice as long, so each byte moves about once.
        if (bytes.size() / 2 > played_kept_)
            bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(played_kept_));
    }

    virtual_wave::Played played(uint16_t device) {
        std::lock_guard lock(mutex_);
        if (device >= outputs_.size()) return {};
        virtual_wave::Played played = outputs_[device].played;
        if (played.bytes.size() > played_kept_)
            played.bytes.erase(played.bytes.begin(), played.bytes.end() - static_cast<std::ptrdiff_t>(played_kept_));
        return played;
    }

    uint32_t volume(uint16_t device) {
        std::lock_guard lock(mutex_);
        return device < outputs_.size() ? outputs_[device].volume : 0;
    }

    unsigned output_caps_reads() {
        std::lock_guard lock(mutex_);
        return output_caps_reads_;
    }

    // The flag is set first, so that a later open gets MMSYSERR_NODRIVER. The open streams are
    // told after the lock is released, to keep the lock order.
    void unplug(Direction direction, uint16_t device) {
        {
            std::lock_guard lock(mutex_);
            if (device >= devices(direction).size()) return;
            devices(direction)[device].unplugged = true;
        }
        for (const auto &clocked : open_streams())
            if (clocked->device() == device && clocked->is_output() == (direction == Direction::output))
                clocked->lose();
    }

    void update_all() {
        for (const auto &clocked : open_streams()) clocked->update();
    }

private:
    void configure_devices(const virtual_wave::Config &config) {
        inputs_.clear();
        outputs_.clear();
        for (const auto &d : config.inputs) inputs_.push_back(DeviceState{d, false, 0xFFFFFFFF, {}});
        for (const auto &d : config.outputs) outputs_.push_back(DeviceState{d, false, 0xFFFFFFFF, {}});
        played_kept_ = std::max<std::size_t>(config.played_kept, 1);
        output_caps_reads_ = 0;
    }

    // The caller holds mutex_, and the reference is good only until the devices are configured
    // again.
    std::vector<DeviceState> &devices(Direction direction) {
        return direction == Direction::output ? outputs_ : inputs_;
    }

    template <class Caps>
    static void fill_caps(Caps &caps, const virtual_wave::Device &d) {
        caps.vDriverVersion = 0x0100;
        std::strncpy(caps.szPname, d.name.c_str(), sizeof caps.szPname - 1);
        caps.dwFormats = format_mask([&](const PcmWaveFormat &f) { return accepts(d, f); });
        // An empty list accepts every format and is reported as stereo; otherwise the largest
        // channel count in the list is reported.
        caps.wChannels = 2;
        if (!d.accepts.empty()) caps.wChannels = std::ranges::max(d.accepts, {}, &Format::channels).channels;
    }

    static bool accepts(const virtual_wave::Device &d, const PcmWaveFormat &f) {
        if (d.accepts.empty()) return true;
        return std::ranges::find(d.accepts, Format{f.samples_per_sec, f.channels, f.bits_per_sample}) !=
               d.accepts.end();
    }

    // The device number is checked before it indexes the list. The order also decides which error
    // wins: an unplugged device reports that even when the format is wrong too. The caller holds
    // mutex_.
    MMRESULT check_open(Direction direction, uint16_t device, const PcmWaveFormat &format) {
        auto &list = devices(direction);
        if (device >= list.size()) return MMSYSERR_BADDEVICEID;
        if (list[device].unplugged) return MMSYSERR_NODRIVER;
        if (list[device].config.fails_to_open) return MMSYSERR_ALLOCATED;
        if (!accepts(list[device].config, format)) return WAVERR_BADFORMAT;
        return MMSYSERR_NOERROR;
    }

    // The process's source is read from the environment at the first input open.
    std::shared_ptr<const virtual_wave::Source> source_locked() {
        // A failure is remembered, so the environment is read and the message printed once. Later
        // input opens get null and fail with MMSYSERR_NODRIVER until set_source() supplies a
        // source.
        if (!source_ && source_error_.empty()) {
            try {
                source_ = std::make_shared<const virtual_wave::Source>(source_from_environment());
            } catch (const std::runtime_error &error) {
                source_error_ = error.what();
                std::fprintf(stderr, "harborlark: virtual wave input: %s\n", source_error_.c_str());
            }
        }
        return source_;
    }

    MMRESULT open(Direction direction, uint16_t device, const PcmWaveFormat &format, OutputQueue *output,
                  InputQueue *input, std::unique_ptr<WaveStream> &stream) {
        std::shared_ptr<Clocked> clocked;
        {
            std::lock_guard lock(mutex_);
            if (MMRESULT result = check_open(direction, device, format)) return result;
            std::shared_ptr<const virtual_wave::Source> source;
            if (input != nullptr && !(source = source_locked())) return MMSYSERR_NODRIVER;
            if (output != nullptr)
                outputs_[device].played = virtual_wave::Played{format, std::move(outputs_[device].played.bytes)};
            const uint32_t burst_ms = input != nullptr ? inputs_[device].config.burst_ms : 0;
            clocked = std::make_shared<Clocked>(*this, device, format, output, input, std::move(source), burst_ms);
            std::erase_if(open_, [](const std::weak_ptr<Clocked> &w) { return w.expired(); });
            open_.push_back(clocked);
        }
        stream = std::make_unique<VirtualStream>(std::move(clocked));
        return MMSYSERR_NOERROR;
    }

    // Copies strong pointers under the lock, so that callers can use the streams without the
    // backend's mutex and none is freed meanwhile.
    std::vector<std::shared_ptr<Clocked>> open_streams() {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Clocked>> all;
        for (const auto &w : open_)
            if (auto clocked = w.lock()) all.push_back(std::move(clocked));
        return all;
    }

    std::size_t played_kept_ = SIZE_MAX;
    unsigned output_caps_reads_ = 0;
    std::mutex mutex_;
    std::vector<DeviceState> inputs_, outputs_;
    std::shared_ptr<const virtual_wave::Source> source_;
    std::string source_error_;
    std::vector<std::weak_ptr<Clocked>> open_;
};

// Never destroyed: clock callbacks may still run while the process exits.
VirtualBackend &the_backend() {
    static auto &backend = *new VirtualBackend;
    return backend;
}

void Clocked::update() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    const uint32_t now = timeGetTime();
    // A bursty input has delivered only its whole bursts.
    const uint32_t delivered_ms = burst_ms_ > 0 ? (now - anchor_ms_) / burst_ms_ * burst_ms_ : now - anchor_ms_;
    const uint64_t target = anchor_bytes_ + bytes_between(anchor_ms_, anchor_ms_ + delivered_ms);
    if (output_ != nullptr)
        play_locked(target - done_bytes_, now);
    else
        record_locked(target - done_bytes_, now);
    schedule_locked(now);
}

void Clocked::play_locked(uint64_t bytes, uint32_t now) {
    uint8_t chunk[4096];
    while (bytes > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof chunk));
        const size_t got = output_->pull(chunk, want);
        backend_.keep_played(device_, chunk, got);
        done_bytes_ += got;
        bytes -= got;
        // A short pull means the queue has no more to give now, so asking again would gain
        // nothing.
        if (got < want) break;
    }
    // Nothing to play (starved or paused): time passes without sound, and what
    // is written later plays from then on.
    if (bytes > 0) {
        // If 6000 bytes were due and 4500 came, the other 1500 are forgotten. Without the new
        // anchor they would stay owed, and the next buffer would play too fast to make up for
        // them.
        anchor_ms_ = now;
        anchor_bytes_ = done_bytes_;
    }
}

void Clocked::record_locked(uint64_t bytes, uint32_t now) {
    const bool started = input_->started();
    // A stretch of time counts only if the input was started at both ends of it. The first update
    // after a start therefore just sets the anchor, and recording runs from there.
    if (started && recording_) {
        uint8_t chunk[4096];
        while (bytes > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof chunk));
            reader_.read(chunk, n);
            input_->push(chunk, n);
            done_bytes_ += n;
            bytes -= n;
        }
    } else {
        // Time before the start does not record.
        anchor_ms_ = now;
        anchor_bytes_ = done_bytes_;
    }
    recording_ = started;
}

void Clocked::schedule_locked(uint32_t now) {
    const uint64_t left = output_ != nullptr ? output_->bytes_to_next_done() : input_->bytes_to_next_done();
    if (left == 0) return;
    const uint64_t rate = uint64_t{format_.samples_per_sec} * format_.block_align;
    const uint64_t from_anchor = done_bytes_ + left - anchor_bytes_;
    auto due = static_cast<uint32_t>(anchor_ms_ + (from_anchor * 1000 + rate - 1) / rate);
    if (burst_ms_ > 0) due = anchor_ms_ + ((due - anchor_ms_ + burst_ms_ - 1) / burst_ms_) * burst_ms_;
    // One wake-up at a time; an earlier one reschedules when it runs.
    if (wake_at_ && static_cast<int32_t>(*wake_at_ - now) >= 0 && static_cast<int32_t>(*wake_at_ - due) <= 0) return;
    wake_at_ = due;
    platform::schedule_at(due, [weak = weak_from_this(), due] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard lock(self->mutex_);
                if (self->wake_at_ == due) self->wake_at_.reset();
            }
            self->update();
        }
    });
}

// Waits for an update in progress. Once this returns, no callback touches the queues again, so
// their owner may free them after destroying the stream, but not before.
void Clocked::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

// A closed stream is skipped, because its queue may no longer exist.
void Clocked::lose() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (output_ != nullptr)
        output_->lose();
    else
        input_->lose();
}

}  // namespace

WaveBackend &virtual_backend() { return the_backend(); }

namespace virtual_wave {

// The devices are rebuilt before the backend is put to use, so it comes in with the new set in
// place.
void configure(const Config &config) {
    the_backend().configure(config);
    use_wave_backend(the_backend());
}

void release() { use_wave_backend_from_environment(); }
void set_input_source(Source source) { the_backend().set_source(std::move(source)); }
Played played(uint16_t output_device) { return the_backend().played(output_device); }
uint32_t volume(uint16_t output_device) { return the_backend().volume(output_device); }
unsigned output_caps_reads() { return the_backend().output_caps_reads(); }
void unplug_input(uint16_t device) { the_backend().unplug(Direction::input, device); }
void unplug_output(uint16_t device) { the_backend().unplug(Direction::output, device); }
void update() { the_backend().update_all(); }

}  // namespace virtual_wave
}  // namespace hl::devices
