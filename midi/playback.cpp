// The playback engine: PLAYSONG, the tick, marks, repeat, stop and pause, and
// the end-of-play window.
#include "midi/playback.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "common/guard.h"
#include "midi/playback_link.h"
#include "midi/playback_snapshot.h"
#include "midi/song.h"
#include "platform/clock.h"
#include "platform/devices/midi_out.h"
#include "platform/devices/mmtimer.h"
#include "platform/messages.h"

namespace hl::midi {
namespace {

constexpr uint16_t SLOTS = 17;  // slot 0: the MIDI mapper (device -1); slot k: device k - 1
constexpr uint32_t NO_MARK = 0xFFFFFFFF;

uint16_t device_id(int16_t device) { return device == -1 ? MIDI_MAPPER : static_cast<uint16_t>(device); }

// A device whose capabilities cannot be read counts as one without patch caching.
bool caches_patches(int16_t device) {
    MIDIOUTCAPS caps{};
    if (midiOutGetDevCaps(device_id(device), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    const uint32_t support = caps.dwSupport;
    return (support & MIDICAPS_CACHE) != 0;
}

void send_to_channels(uint16_t output, uint8_t controller, uint8_t value) {
    // Packed from the low byte up: controller 123 with value 0 on channel 3 goes out as 0x7BB3.
    for (uint32_t channel = 0; channel < 16; ++channel)
        midiOutShortMsg(output, (0xB0 | channel) | (uint32_t{controller} << 8) | (uint32_t{value} << 16));
}

LRESULT end_of_play_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

class Engine final : public PlaybackEngine {
public:
    // What the song model asks of the engine (playback_link.h).
    bool playing() const override { return playing_.load(); }
    bool plays(const CMIDIFILE &song) const override {
        std::lock_guard lock(lock_);
        return playing_ && song_ == &song;
    }
    uint32_t song_pointer() const override { return song_pointer_.load(); }
    void invalidate_snapshot() override {
        if (!playing_) return;  // PLAYSONG builds its own
        std::lock_guard lock(lock_);
        snapshot_.position = NO_POSITION;
    }
    void all_notes_off() override {
        std::lock_guard lock(lock_);
        all_notes_off_locked();
    }
    void release_event(const CMIDIEVENT &event) override {
        std::lock_guard lock(lock_);
        for (uint16_t i = 0; i < track_count_; ++i)
            if (cursors_[i].active && cursors_[i].next == &event) advance(cursors_[i]);
    }
    void move_track(CMIDITRACK &track, int16_t device) override {
        std::lock_guard lock(lock_);
        // Only the playing song's outputs are reset when play ends; another
        // song's track would keep a handle that is closed, then reused.
        if (!playing_ || track.SONG != song_ || device < -1 || device >= SLOTS - 1) return;
        if (open_slot(device)) track.OUTPUT = slots_[device + 1];
    }
    void send(uint16_t output, uint32_t message) override {
        std::lock_guard lock(lock_);
        if (output) midiOutShortMsg(output, message);
    }
    void tempo_changed(const CMIDIFILE &song) override {
        std::lock_guard lock(lock_);
        if (&song != song_) return;
        if (right_mark_ != NO_MARK) right_mark_time_ = song.TICKS2TIME(right_mark_);
        for (uint16_t i = 0; i < track_count_; ++i)
            if (cursors_[i].active) cursors_[i].next_time = cursors_[i].next->GETTIME();
    }
    void end_play_of(const CMIDIFILE &song) override {
        if (playing_ && song_ == &song) end_play_now();
    }

    int16_t play(CMIDIFILE &song, HWND notify, uint32_t start, uint32_t left, uint32_t right, uint16_t repeat);
    void tick();
    void end_play_now();
    // The end-of-play window got its message (or play ends at once): close the
    // outputs, tell the notify window, destroy the window.
    void finish_play(HWND from_window);

    void request_stop(bool pause) {
        std::lock_guard lock(lock_);
        if (!playing_) return;
        if (pause) paused_ = true;
        // Only flags are set here. The next tick that gets the lock stops the timer and posts to
        // the end-of-play window, so play is still on when this returns.
        stop_request_ = true;
    }
    uint32_t last_position(const CMIDIFILE &song) {
        std::lock_guard lock(lock_);
        // The pointer survives the end of play, so this still gives the last position after the
        // outputs are closed, converted with the tempo map of the song passed in.
        return song.TIME2TICKS(song_pointer_);
    }
    void set_left_mark(uint32_t ticks) {
        std::lock_guard lock(lock_);
        left_mark_ = ticks;
    }
    void set_right_mark(const CMIDIFILE &song, uint32_t ticks) {
        std::lock_guard lock(lock_);
        right_mark_ = ticks;
        // NO_MARK is carried over unconverted, because the tick tests the time, not the tick
        // value, to learn whether a right mark exists.
        right_mark_time_ = ticks == NO_MARK ? NO_MARK : song.TICKS2TIME(ticks);
    }
    void set_repeat(int16_t flag) {
        std::lock_guard lock(lock_);
        repeat_ = flag;
    }
    void set_timer_values(uint16_t delay, uint16_t resolution, uint16_t period) {
        std::lock_guard lock(lock_);
        timer_delay_ = delay;
        timer_resolution_ = resolution;
        // The countdown in progress is left alone; the new period is loaded after the next
        // position message. A period of 0 posts on every tick that runs.
        notify_period_ = static_cast<int16_t>(period);
    }
    void set_notify(HWND window, uint16_t period) {
        std::lock_guard lock(lock_);
        notify_window_ = window;
        notify_period_ = static_cast<int16_t>(period);
    }
    void reset_snapshot() { invalidate_snapshot(); }
    void set_muted(bool muted) { muted_ = muted; }
    void close_outputs() {
        std::lock_guard lock(lock_);
        close_slots_locked();
    }
    void read_velocities(uint8_t out[16]) {
        std::lock_guard lock(lock_);
        std::copy(velocities_.begin(), velocities_.end(), out);
    }

private:
    struct Cursor {
        bool active = false;
        CMIDIEVENT *next = nullptr;
        uint32_t next_time = 0;
    };

    // Moves the cursor to its track's next short event, or makes it inactive.
    void advance(Cursor &cursor) {
        // Long events are skipped, since the tick sends packed short messages only.
        cursor.next = next_short_event(*cursor.next);
        if (cursor.next) {
            cursor.next_time = cursor.next->GETTIME();
        } else {
            // From here on next is null, so code that follows the pointer has to test active
            // first. The count must fall exactly once per track, as the tick takes zero to mean
            // that nothing is left to play.
            cursor.active = false;
            --active_tracks_;
        }
    }
    bool open_slot(int16_t device) {
        uint16_t &slot = slots_[device + 1];
        // An open slot counts as success without a second open, so all tracks on one device share
        // a single handle.
        return slot != 0 || midiOutOpen(&slot, device_id(device), nullptr, 0, 0) == MMSYSERR_NOERROR;
    }
    void all_notes_off_locked() {
        for (uint16_t output : slots_)
            if (output) send_to_channels(output, 123, 0);
    }
    // Reset silences notes that still sound before the handle goes away. Zeroing the slot marks it
    // as not open, which makes a second call harmless and lets open_slot open the device again.
    void close_slots_locked() {
        for (uint16_t &output : slots_) {
            if (!output) continue;
            midiOutReset(output);
            midiOutClose(output);
            output = 0;
        }
    }
    // Opens the outputs of every track and resets their controllers; false
    // when a device cannot be opened.
    bool open_outputs_locked();
    void start_at_locked(uint32_t position);
    // A repeat that would play nothing ends play instead of restarting forever.
    bool restart_locked() {
        // The result is judged after the restart, because only then is it known whether any track
        // has an event from the left mark on. With both marks at 1920 ticks the times are equal
        // and the result is false; otherwise each tick would reach the right mark and restart
        // again.
        start_at_locked(left_mark_);
        return active_tracks_ > 0 && (right_mark_time_ == NO_MARK || song_->TICKS2TIME(left_mark_) < right_mark_time_);
    }
    void release_locked();
    // Called when PLAYSONG fails or finds nothing to play.
    void abandon_play() {
        HWND window = 0;
        {
            // The caller gives up its own hold first. The lock is recursive, so leaving this block
            // would otherwise not free it, and the window would be destroyed with the lock held.
            std::lock_guard lock(lock_);
            release_locked();
            std::swap(window, end_window_);
        }
        if (window) DestroyWindow(window);
    }

    std::recursive_mutex &lock_ = play_lock();
    // These three are atomic so that they can be read without taking the lock.
    std::atomic<bool> playing_{false};
    std::atomic<bool> muted_{false};
    std::atomic<uint32_t> song_pointer_{0};
    bool stop_request_ = false;
    bool paused_ = false;
    bool ticking_ = false;  // the timer runs and its ticks play
    // Set when the right mark is reached or a repeat has nothing to play, not when the tracks
    // merely run out of events.
    bool reached_end_ = false;
    int16_t repeat_ = 0;
    uint16_t timer_delay_ = 2, timer_resolution_ = 1;
    int16_t notify_period_ = 40;
    int16_t notify_countdown_ = 0;
    HWND notify_window_ = 0;
    HWND end_window_ = 0;
    uint16_t timer_ = 0;
    CMIDIFILE *song_ = nullptr;
    uint16_t track_count_ = 0;
    std::array<Cursor, MAX_PLAY_TRACKS> cursors_{};
    uint16_t active_tracks_ = 0;
    // Clock value at which the song's time 0 falls; the current position is the clock minus this.
    uint32_t start_time_ = 0;
    uint32_t left_mark_ = 0, right_mark_ = 0, right_mark_time_ = 0;
    // Output handles by device + 1, with 0 for a slot that is not open.
    std::array<uint16_t, SLOTS> slots_{};
    std::array<uint8_t, 16> velocities_{};
    StartSnapshot snapshot_;
};

bool Engine::open_outputs_locked() {
    std::array<uint16_t, 128> patches{};
    for (uint16_t i = 0; i < track_count_; ++i) {
        // Each entry of patches is a set of channels for one program: program 5 on channel 9 sets
        // bit 9 of patches[5], which is 0x200.
        CMIDITRACK &track = *song_->GETTRACK(i);
        if (caches_patches(track.DEVICE) && track.CHANNEL >= 0 && track.CHANNEL <= 15)
            patches[track.GETDEVPROGRAM() & 0x7F] |= static_cast<uint16_t>(1u << track.CHANNEL);
        // Failure leaves the outputs opened so far in their slots; the caller closes them through
        // abandon_play.
        if (!open_slot(track.DEVICE)) return false;
        const uint16_t output = slots_[track.DEVICE + 1];
        for (uint32_t channel = 0; channel < 16; ++channel) {
            midiOutShortMsg(output, (0xB0 | channel) | (121u << 8));
            midiOutShortMsg(output, (0xB0 | channel) | (91u << 8) | (64u << 16));
        }
        track.OUTPUT = output;
    }
    if (track_count_ > 0) {
        const CMIDITRACK &last = *song_->GETTRACK(track_count_ - 1);
        if (caches_patches(last.DEVICE)) midiOutCachePatches(last.OUTPUT, 0, patches.data(), MIDI_CACHE_ALL);
    }
    return true;
}

void Engine::start_at_locked(uint32_t position) {
    // Successive repeats from the same left mark reuse the snapshot, so the song is not walked
    // again unless something voided it.
    if (position != snapshot_.position) snapshot_.build(*song_, position);
    reached_end_ = false;
    active_tracks_ = 0;
    // Notes cut off by a jump back to the left mark would otherwise keep sounding, as their
    // note-offs are no longer reached.
    all_notes_off_locked();
    for (uint16_t i = 0; i < track_count_; ++i) {
        const StartSnapshot::Track &taken = snapshot_.tracks[i];
        Cursor &cursor = cursors_[i];
        cursor = Cursor{};
        if (!taken.first) continue;
        cursor = Cursor{true, taken.first, taken.first->GETTIME()};
        ++active_tracks_;
        // The chased messages go out before the first tick can play this track, so its notes start
        // with the right program and controllers.
        for (uint16_t k = 0; k < taken.chase_count; ++k) midiOutShortMsg(taken.output, taken.chase[k]);
    }
    const uint32_t now = timeGetTime();
    // The start is dated back by the position's time. If the position lies at 5000 ms and the
    // clock shows 20000, the start becomes 15000 and the song pointer 5000. FROM_FIRST_EVENT
    // starts at time 0, so a delay before the first event is kept.
    start_time_ = position == FROM_FIRST_EVENT ? now : now - song_->TICKS2TIME(position);
    song_pointer_ = now - start_time_;
}

void Engine::release_locked() {
    close_slots_locked();
    // Clearing the tracks' outputs keeps them from using handles that were just closed; send
    // ignores an output of 0. This has to come before song_ is dropped.
    if (song_)
        for (uint16_t i = 0; CMIDITRACK *track = song_->GETTRACK(i); ++i) track->OUTPUT = 0;
    cursors_.fill(Cursor{});
    active_tracks_ = 0;
    ticking_ = false;
    song_ = nullptr;
    playing_ = false;
}

int16_t Engine::play(CMIDIFILE &song, HWND notify, uint32_t start, uint32_t left, uint32_t right, uint16_t repeat) {
    if (muted_ || playing_) return 0;
    // Outside what the slot table and the per-track state can hold.
    if (song.TRACKCOUNT > MAX_PLAY_TRACKS) return 0;
    for (uint16_t i = 0; const CMIDITRACK *track = song.GETTRACK(i); ++i)
        if (track->DEVICE < -1 || track->DEVICE >= SLOTS - 1) return 0;

    const HWND window = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (!window) return 0;
    // The window is a plain STATIC one whose procedure is replaced, so no window class has to be
    // registered.
    SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&end_of_play_procedure));
    {
        std::lock_guard lock(lock_);
        end_window_ = window;
        playing_ = true;
        // The first tick brings this to 0 and the second one posts the first position message.
        notify_countdown_ = 1;
        notify_window_ = notify;
        paused_ = false;
        velocities_.fill(0);
        slots_.fill(0);
        track_count_ = static_cast<uint16_t>(song.TRACKCOUNT);
        active_tracks_ = 0;
        right_mark_ = right;
        right_mark_time_ = right == NO_MARK ? NO_MARK : song.TICKS2TIME(right);
        left_mark_ = left;
        repeat_ = static_cast<int16_t>(repeat);
        song_ = &song;
    }
    std::unique_lock lock(lock_);
    // Opening comes before the snapshot is built, because the snapshot copies each track's output
    // handle.
    if (!open_outputs_locked()) {
        lock.unlock();
        abandon_play();
        return 0;
    }
    stop_request_ = false;
    // A snapshot from an earlier play may hold another song's events and closed handles, even for
    // the same position.
    snapshot_.position = NO_POSITION;
    // Memory locking: nothing on this platform is pageable in that sense.
    start_at_locked(start);
    // Nothing to play counts as success, yet the notify window gets no end message, because
    // finish_play is not reached.
    if (active_tracks_ == 0) {
        lock.unlock();
        abandon_play();
        return 1;
    }
    // Set before the timer starts, since ticks do nothing without it. The lock is still held, so a
    // tick that comes early is skipped and none can see timer_ before it is assigned.
    ticking_ = true;
    timer_ = timeSetEvent(timer_delay_, timer_resolution_, MIDI_TIMERPROC, 0, TIME_PERIODIC);
    if (timer_ == 0) {
        lock.unlock();
        abandon_play();
        return 0;
    }
    return 1;
}

void Engine::tick() {
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock() || !ticking_) return;  // busy: this tick is skipped

    // The test comes before the decrement, so a period of 40 gives one message every 41 ticks that
    // run.
    if (notify_countdown_-- == 0) {
        if (notify_window_) PostMessage(notify_window_, WM_TIMER, NOTIFY_POSITION, 0);
        notify_countdown_ = notify_period_;
    }
    // Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFF00 and a clock of
    // 0x100 give 512.
    const uint32_t pointer = timeGetTime() - start_time_;
    song_pointer_ = pointer;
    // Dropping the count to zero skips the event loop below, so events at or after the mark's time
    // are not sent.
    if (right_mark_time_ != NO_MARK && pointer >= right_mark_time_) {
        active_tracks_ = 0;
        reached_end_ = true;
    }
    if (active_tracks_ > 0 && !stop_request_) {
        for (uint16_t i = 0; i < track_count_; ++i) {
            Cursor &cursor = cursors_[i];
            // A track sends at most one event per tick. Further events that are already due follow
            // on the next ticks, in list order.
            if (!cursor.active || cursor.next_time > pointer) continue;
            const CMIDIEVENT &event = *cursor.next;
            CMIDITRACK &track = *event.TRACK;
            // A track without a channel of its own uses the event's: status 0x93 counts for
            // channel 3.
            const uint8_t channel = track.CHANNEL >= 0 && track.CHANNEL <= 15 ? static_cast<uint8_t>(track.CHANNEL)
                                                                              : (event.STATUS() & 0x0F);
            if (event.ISNOTEON())
                velocities_[channel] = event.MESSAGE[2];
            else if (event.ISNOTEOFF())
                velocities_[channel] = 0;
            // Volume and velocities are followed for inaudible tracks too; only the sending
            // depends on AUDIBLE.
            if (event.ISCONTROLLER(7)) track.CURRENTVOLUME = event.MESSAGE[2];
            if (track.AUDIBLE) midiOutShortMsg(track.OUTPUT, message_for_track(event, track.CHANNEL));
            advance(cursor);
        }
        return;
    }
    // The tracks have run out before the right mark, so play goes on in silence until the mark's
    // time. A repeat then keeps its full length.
    if (!stop_request_ && right_mark_time_ != NO_MARK && pointer < right_mark_time_) return;
    if (repeat_ == 1 && !stop_request_) {
        if (restart_locked()) return;
        // The failed restart cleared this flag; setting it again gets All Notes Off sent below.
        reached_end_ = true;
    }
    // From inside its own callback the timer stops without waiting.
    timeKillEvent(timer_);
    timer_ = 0;
    ticking_ = false;
    if (reached_end_ || stop_request_) all_notes_off_locked();
    // Closing is left to the window's own thread. playing_ stays true until finish_play has run
    // there, so PLAYSONG refuses a new start in between.
    PostMessage(end_window_, WM_TIMER, 0, 0);
}

void Engine::end_play_now() {
    if (!playing_) return;
    uint16_t timer = 0;
    HWND window = 0;
    {
        std::lock_guard lock(lock_);
        stop_request_ = true;
        ticking_ = false;
        // Taking the id out under the lock means the timer is killed from one side only: if the
        // tick has already stopped it, the id is 0 here.
        std::swap(timer, timer_);
        window = end_window_;
    }
    // Waits for a tick that is running; later ticks find ticking_ clear.
    if (timer) timeKillEvent(timer);
    all_notes_off();
    finish_play(window);
}

void Engine::finish_play(HWND from_window) {
    HWND notify = 0;
    bool paused = false;
    {
        std::lock_guard lock(lock_);
        // Play can end both through the posted message and through end_play_now. Whichever comes
        // first clears end_window_, and the other returns here without a second notification.
        if (!from_window || from_window != end_window_) return;
        release_locked();
        end_window_ = 0;
        notify = notify_window_;
        paused = paused_;
    }
    // Posted after the release, so a window that starts the next song on this message finds the
    // engine free.
    if (notify) PostMessage(notify, WM_TIMER, paused ? NOTIFY_PAUSED : NOTIFY_ENDED, 0);
    DestroyWindow(from_window);
}

// Never destroyed: songs closed at library end still reach it.
Engine &engine() {
    static Engine *instance = [] {
        auto *made = new Engine;
        install_playback_engine(made);
        return made;
    }();
    return *instance;
}

// Creates and installs the engine during static initialisation, before any call into this code is
// needed to bring it up.
const struct Installation {
    Installation() { engine(); }
} installation;

LRESULT end_of_play_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER) {
        engine().finish_play(window);
        return 0;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

}  // namespace

void request_stop(bool pause) { engine().request_stop(pause); }
void end_play_now() { engine().end_play_now(); }
void set_play_muted(bool muted) { engine().set_muted(muted); }
void set_notify(HWND window, uint16_t period) { engine().set_notify(window, period); }
void close_outputs() { engine().close_outputs(); }
void read_velocities(uint8_t out[16]) { engine().read_velocities(out); }

}  // namespace hl::midi

using hl::midi::engine;

int16_t CMIDIFILE::PLAYSONG(uint16_t notify_window, uint32_t start, uint32_t left_mark, uint32_t right_mark,
                            uint16_t repeat) {
    return engine().play(*this, notify_window, start, left_mark, right_mark, repeat);
}

int16_t CMIDIFILE::ISPLAYING() const { return engine().playing() ? 1 : 0; }

uint32_t CMIDIFILE::GETSONGPOINTER() const { return engine().song_pointer(); }

uint32_t CMIDIFILE::MIDIGETLASTPOS() const { return engine().last_position(*this); }

void CMIDIFILE::SETLEFTMARK(uint32_t ticks) { engine().set_left_mark(ticks); }

void CMIDIFILE::SETRIGHTMARK(uint32_t ticks) { engine().set_right_mark(*this, ticks); }

extern "C" {

void SETAUTOREPEAT(int16_t flag) {
    hl::guarded([&] { engine().set_repeat(flag); });
}

void SETTIMERVALUES(uint16_t delay, uint16_t resolution, uint16_t notify_period) {
    hl::guarded([&] { engine().set_timer_values(delay, resolution, notify_period); });
}

void MIDIRESETSNAPSHOT(void) {
    hl::guarded([&] { engine().reset_snapshot(); });
}

void MIDI_TIMERPROC(uint16_t, uint16_t, uintptr_t, uint32_t, uint32_t) {
    hl::guarded([&] { engine().tick(); });
}

}  // extern "C"
