/*
 * Holds the lock and the engine pointer that the song model works through. The pointer starts at
 * an idle engine whose operations do nothing, so callers need no null test. Installing an engine
 * redirects later calls.
 */
#include "midi/playback_link.h"

namespace hl::midi {
namespace {

class IdleEngine final : public PlaybackEngine {
public:
    bool playing() const override { return false; }
    bool plays(const CMIDIFILE &) const override { return false; }
    uint32_t song_pointer() const override { return 0; }
    void invalidate_snapshot() override {}
    void all_notes_off() override {}
    void release_event(const CMIDIEVENT &) override {}
    void move_track(CMIDITRACK &, int16_t) override {}
    void send(uint16_t, uint32_t) override {}
    void tempo_changed(const CMIDIFILE &) override {}
    void end_play_of(const CMIDIFILE &) override {}
};

IdleEngine idle;
PlaybackEngine *installed = &idle;

}  // namespace

// Never destroyed: songs closed at library end still take it.
std::recursive_mutex &play_lock() {
    static auto *lock = new std::recursive_mutex;
    return *lock;
}

PlaybackEngine &playback_engine() { return *installed; }

// Only the pointer changes; the replaced engine is not deleted.
void install_playback_engine(PlaybackEngine *engine) { installed = engine ? engine : &idle; }

}  // namespace hl::midi
