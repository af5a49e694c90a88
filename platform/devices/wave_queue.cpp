#include "platform/devices/wave_queue.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace hl::devices {

// Changes both sets of bits in one atomic step and keeps the rest: 0x12 with WHDR_DONE set and
// WHDR_INQUEUE cleared becomes 0x03. The release order lets a reader that sees the done bit also
// see the recorded bytes.
void set_header_flags(WAVEHDR *header, uint32_t set, uint32_t clear) {
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    uint32_t old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_release,
                                        std::memory_order_relaxed)) {}
}

uint32_t header_flags(WAVEHDR *header) {
    return std::atomic_ref<uint32_t>(header->dwFlags).load(std::memory_order_acquire);
}

namespace {

// Refusing a header that is already queued keeps it from occupying two places at once.
MMRESULT check_handed_over(WAVEHDR *header) {
    if (header == nullptr || (header->lpData == nullptr && header->dwBufferLength != 0)) return MMSYSERR_INVALPARAM;
    const uint32_t flags = header_flags(header);
    if ((flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
}

void complete(WAVEHDR *header) { set_header_flags(header, WHDR_DONE, WHDR_INQUEUE); }

}  // namespace

// Empties the queue and marks the headers done in the order they were handed over.
std::vector<WAVEHDR *> HeaderQueue::take_all_locked() {
    std::vector<WAVEHDR *> all(queue_.begin(), queue_.end());
    queue_.clear();
    for (WAVEHDR *header : all) complete(header);
    return all;
}

// Call without mutex_ held, so the callback does not run inside the queue's lock.
void HeaderQueue::notify(const std::vector<WAVEHDR *> &headers) {
    if (done_)
        for (WAVEHDR *header : headers) done_(header);
}

MMRESULT HeaderQueue::enqueue(WAVEHDR *header) {
    if (MMRESULT result = check_handed_over(header)) return result;
    if (lost_) return MMSYSERR_NODRIVER;
    // Clears the done bit of an earlier use, so a reused header does not look finished at once.
    set_header_flags(header, WHDR_INQUEUE, WHDR_DONE);
    queue_.push_back(header);
    return MMSYSERR_NOERROR;
}

// Output.

MMRESULT OutputQueue::write(WAVEHDR *header) {
    std::lock_guard lock(mutex_);
    return enqueue(header);
}

// Returns fewer than size bytes when paused or out of data, and leaves the rest of out unwritten.
// With buffers of 60 and 80 bytes, a pull of 100 finishes the first and stops 40 bytes into the
// second.
size_t OutputQueue::pull(uint8_t *out, size_t size) {
    std::vector<WAVEHDR *> finished;
    size_t copied = 0;
    {
        std::lock_guard lock(mutex_);
        // An empty buffer is processed even when out is full, so it completes without waiting for
        // another pull.
        while (!paused_ && cursor_ < queue_.size() && (copied < size || queue_[cursor_]->dwBufferLength == 0)) {
            WAVEHDR *header = queue_[cursor_];
            // The count is read only on entering the loop; in_loop_ stops a repeat from reloading
            // it. A dwLoops of 0 plays once.
            if (offset_ == 0 && !in_loop_ && (header->dwFlags & WHDR_BEGINLOOP) != 0) {
                in_loop_ = true;
                loops_left_ = std::max<uint32_t>(header->dwLoops, 1);
            }
            const size_t n = std::min<size_t>(size - copied, header->dwBufferLength - offset_);
            std::memcpy(out + copied, header->lpData + offset_, n);
            copied += n;
            offset_ += n;
            if (offset_ < header->dwBufferLength) break;
            offset_ = 0;
            // A loop of empty buffers would spin without playing anything.
            if (in_loop_ && (header->dwFlags & WHDR_ENDLOOP) != 0 && loops_left_ > 1 && !loop_is_empty_locked()) {
                // With dwLoops 3 the count goes 3, 2, 1, and the third pass ends in the finishing
                // branch. The loop starts at index 0 because buffers before it were already
                // removed.
                --loops_left_;
                cursor_ = 0;
            } else if (in_loop_ && (header->dwFlags & WHDR_ENDLOOP) == 0) {
                // Buffers inside a loop stay queued, since they may play again.
                ++cursor_;
            } else {
                // Completes everything up to the cursor: one plain buffer, or all the buffers of a
                // finished loop together.
                finished.insert(finished.end(), queue_.begin(), queue_.begin() + static_cast<long>(cursor_) + 1);
                queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(cursor_) + 1);
                forget_loop_locked();
            }
        }
        position_ += copied;
        for (WAVEHDR *header : finished) complete(header);
    }
    notify(finished);
    return copied;
}

// Measures to the end of the current buffer; within a loop that end may lead to another buffer or
// a repeat. Zero means paused, nothing left to play or an empty buffer.
size_t OutputQueue::bytes_to_next_done() {
    std::lock_guard lock(mutex_);
    if (paused_ || cursor_ >= queue_.size()) return 0;
    return queue_[cursor_]->dwBufferLength - offset_;
}

void OutputQueue::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void OutputQueue::restart() {
    std::lock_guard lock(mutex_);
    paused_ = false;
}

// The pass being played still runs to its end; outside a loop this does nothing.
void OutputQueue::break_loop() {
    std::lock_guard lock(mutex_);
    if (in_loop_) loops_left_ = 1;
}

void OutputQueue::reset() {
    std::vector<WAVEHDR *> finished;
    {
        std::lock_guard lock(mutex_);
        finished = take_all_locked();
        forget_loop_locked();
        position_ = 0;
    }
    notify(finished);
}

// Unlike reset(), keeps the position; later writes fail with MMSYSERR_NODRIVER.
void OutputQueue::lose() {
    std::vector<WAVEHDR *> finished;
    {
        std::lock_guard lock(mutex_);
        lost_ = true;
        finished = take_all_locked();
        forget_loop_locked();
    }
    notify(finished);
}

void OutputQueue::forget_loop_locked() {
    cursor_ = 0;
    offset_ = 0;
    in_loop_ = false;
}

// Looks from the front of the queue to the cursor, which at a loop's end is the whole loop.
bool OutputQueue::loop_is_empty_locked() const {
    for (size_t i = 0; i <= cursor_; ++i)
        if (queue_[i]->dwBufferLength != 0) return false;
    return true;
}

bool OutputQueue::busy() {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

uint64_t OutputQueue::position() {
    std::lock_guard lock(mutex_);
    return position_;
}

// Input.

MMRESULT InputQueue::add(WAVEHDR *header) {
    std::vector<WAVEHDR *> finished;
    MMRESULT result;
    {
        std::lock_guard lock(mutex_);
        if (header != nullptr && (header_flags(header) & WHDR_INQUEUE) == 0) header->dwBytesRecorded = 0;
        if (dropped_ && header != nullptr && backlog_.size() < header->dwBufferLength) return MMSYSERR_ERROR;
        result = enqueue(header);
        if (result == MMSYSERR_NOERROR && !backlog_.empty()) {
            // The deque's pieces, in order, into the headers; what they take leaves it.
            size_t taken = 0;
            for (auto it = backlog_.begin(); it != backlog_.end() && !queue_.empty();) {
                uint8_t piece[4096];
                size_t n = 0;
                for (; n < sizeof piece && it != backlog_.end(); ++n, ++it) piece[n] = *it;
                const size_t used = fill_locked(piece, n, finished);
                taken += used;
                if (used < n) break;
            }
            backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(taken));
        }
    }
    notify(finished);
    return result;
}

MMRESULT InputQueue::start() {
    std::lock_guard lock(mutex_);
    if (lost_) return MMSYSERR_NODRIVER;
    started_ = true;
    return MMSYSERR_NOERROR;
}

size_t InputQueue::fill_locked(const uint8_t *data, size_t size, std::vector<WAVEHDR *> &finished) {
    size_t taken = 0;
    while (!queue_.empty() && taken < size) {
        WAVEHDR *header = queue_.front();
        const size_t n = std::min<size_t>(size - taken, header->dwBufferLength - header->dwBytesRecorded);
        std::memcpy(header->lpData + header->dwBytesRecorded, data + taken, n);
        header->dwBytesRecorded += static_cast<uint32_t>(n);
        taken += n;
        if (header->dwBytesRecorded == header->dwBufferLength) {
            queue_.pop_front();
            complete(header);
            finished.push_back(header);
        }
    }
    return taken;
}

void InputQueue::push(const uint8_t *data, size_t size) {
    std::vector<WAVEHDR *> finished;
    {
        std::lock_guard lock(mutex_);
        if (!started_ || dropped_) return;
        // Sound waiting in the backlog goes first, so the headers stay in order.
        const size_t taken = backlog_.empty() ? fill_locked(data, size, finished) : 0;
        const size_t rest = size - taken;
        const size_t room = backlog_limit_ - std::min(backlog_limit_, backlog_.size());
        backlog_.insert(backlog_.end(), data + taken, data + taken + std::min(rest, room));
        if (rest > room) dropped_ = true;
    }
    notify(finished);
}

// Zero when stopped or without a buffer.
size_t InputQueue::bytes_to_next_done() {
    std::lock_guard lock(mutex_);
    if (!started_ || queue_.empty()) return 0;
    return queue_.front()->dwBufferLength - queue_.front()->dwBytesRecorded;
}

void InputQueue::reset() {
    std::vector<WAVEHDR *> finished;
    {
        std::lock_guard lock(mutex_);
        started_ = false;
        backlog_.clear();
        dropped_ = false;
        finished = take_all_locked();
    }
    notify(finished);
}

// Stops for good: start() and add() of a valid header then return MMSYSERR_NODRIVER.
void InputQueue::lose() {
    std::vector<WAVEHDR *> finished;
    {
        std::lock_guard lock(mutex_);
        lost_ = true;
        started_ = false;
        finished = take_all_locked();
    }
    notify(finished);
}

bool InputQueue::started() {
    std::lock_guard lock(mutex_);
    return started_;
}

bool InputQueue::busy() {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

}  // namespace hl::devices
