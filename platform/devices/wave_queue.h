// The buffers handed to an open wave device, shared by the owner thread and the
// device's thread. Every backend moves bytes through these, so completion order,
// pause, reset and loops behave the same on all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/devices/wave.h"

namespace hl::devices {

// Called for each header the device has finished with, outside the queue's lock.
using header_done = std::function<void(WAVEHDR *)>;

// What both directions share: the headers in hand-over order and their completion.
class HeaderQueue {
protected:
    explicit HeaderQueue(header_done done) : done_(std::move(done)) {}
    // Completes every queued header, in order, and returns them for notify().
    std::vector<WAVEHDR *> take_all_locked();
    void notify(const std::vector<WAVEHDR *> &headers);
    // Common checks of a header handed over, then queues it.
    MMRESULT enqueue(WAVEHDR *header);

    header_done done_;
    std::mutex mutex_;
    std::deque<WAVEHDR *> queue_;
    bool lost_ = false;
};

class OutputQueue : HeaderQueue {
public:
    explicit OutputQueue(header_done done) : HeaderQueue(std::move(done)) {}

    MMRESULT write(WAVEHDR *header);
    // Device side: copies up to size bytes of queued sound into out and
    // completes the headers used up. Returns the bytes copied; 0 while paused.
    size_t pull(uint8_t *out, size_t size);
    // Bytes until the current header is used up; 0 when nothing plays.
    size_t bytes_to_next_done();

    void pause();
    void restart();
    void break_loop();
    // Completes every pending header at once and sets the position back to 0.
    void reset();
    // The device went away: pending headers complete, later writes fail.
    void lose();

    bool busy();
    uint64_t position();  // bytes played since open or reset

private:
    void forget_loop_locked();
    bool loop_is_empty_locked() const;

    // A loop spans queue_[0 .. cursor_]; outside a loop cursor_ is 0.
    size_t cursor_ = 0;
    size_t offset_ = 0;  // bytes of queue_[cursor_] played
    bool in_loop_ = false;
    uint32_t loops_left_ = 0;
    bool paused_ = false;
    uint64_t position_ = 0;
};

// The seconds of sound an input keeps while no buffer is queued: sources that deliver in long
// bursts (network and Bluetooth sources) outrun any few buffers a recorder queues.
inline constexpr uint32_t kInputBacklogSeconds = 10;

class InputQueue : HeaderQueue {
public:
    // Keeps up to backlog_bytes of sound that finds no buffer.
    InputQueue(header_done done, size_t backlog_bytes) : HeaderQueue(std::move(done)), backlog_limit_(backlog_bytes) {}

    // A header added is first filled from the backlog. Once sound had to be dropped, a header
    // that the backlog cannot fill is refused with MMSYSERR_ERROR: the recording must stop
    // there, since what follows would not join what came before.
    MMRESULT add(WAVEHDR *header);
    MMRESULT start();
    // Device side: records data into the queued headers once started, completing
    // each one that is full; what finds no buffer waits in the backlog, and what
    // overflows the backlog is dropped, which the next add() tells.
    void push(const uint8_t *data, size_t size);
    size_t bytes_to_next_done();
    // Stops recording and completes every pending header with what it holds.
    void reset();
    void lose();

    bool started();
    bool busy();

private:
    // Copies from data into the front headers, completing each one that is full; returns the
    // bytes taken.
    size_t fill_locked(const uint8_t *data, size_t size, std::vector<WAVEHDR *> &finished);

    bool started_ = false;
    const size_t backlog_limit_;
    std::deque<uint8_t> backlog_;
    bool dropped_ = false;
};

// Header flag changes that the device thread and the owner thread both see.
void set_header_flags(WAVEHDR *header, uint32_t set, uint32_t clear);
uint32_t header_flags(WAVEHDR *header);

}  // namespace hl::devices
