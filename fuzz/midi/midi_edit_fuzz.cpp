// Random edits, undo steps, undos and redos on a small song, as an editor makes
// them. Every event must have one owner at every moment: a second owner shows as
// a use after free or a double free, none as a leak, when the song is destroyed.
// The lists must stay sorted and each note-on's note-off in its list.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "midi/song.h"

namespace {

constexpr uint32_t SPAN = 2000;  // ticks the edits reach

CMIDITRACK *pick_track(CMIDIFILE &song, FuzzedDataProvider &in) {
    const auto count = static_cast<uint16_t>(song.TRACKCOUNT);
    return count ? song.GETTRACK(in.ConsumeIntegralInRange<uint16_t>(0, static_cast<uint16_t>(count - 1))) : nullptr;
}

CMIDIEVENT *pick_event(CMIDIFILE &song, FuzzedDataProvider &in) {
    CMIDITRACK *track = pick_track(song, in);
    if (!track || track->EVENTCOUNT() == 0) return nullptr;
    uint32_t index = in.ConsumeIntegralInRange<uint32_t>(0, track->EVENTCOUNT() - 1);
    CMIDIEVENT *event = track->GETFIRSTEVENT();
    while (index--) event = event->GETNEXT();
    return event;
}

void check(const CMIDIFILE &song) {
    for (uint16_t i = 0; const CMIDITRACK *track = song.GETTRACK(i); ++i) {
        uint32_t last = 0;
        for (const CMIDIEVENT *event = track->GETFIRSTEVENT(); event; event = event->GETNEXT()) {
            if (event->TICKS < last || event->TRACK != track) std::abort();
            if (event->NOTEOFF && (!event->NOTEOFF->ISINLIST() || event->NOTEOFF->TRACK != track)) std::abort();
            last = event->TICKS;
        }
    }
}

void edit(CMIDIFILE &song, FuzzedDataProvider &in) {
    const uint32_t ticks = in.ConsumeIntegralInRange<uint32_t>(0, SPAN);
    const auto key = static_cast<uint16_t>(60 + in.ConsumeIntegralInRange<int>(0, 3));
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
        if (CMIDITRACK *track = pick_track(song, in)) {
            track->ADDSHORTEVENT(ticks, 0x90, 0, key, 100, 2);
            track->ADDSHORTEVENT(ticks + in.ConsumeIntegralInRange<uint32_t>(0, 300), 0x80, 0, key, 0, 2);
        }
        break;
    case 1:
        if (CMIDITRACK *track = pick_track(song, in)) track->ADDSHORTEVENT(ticks, 0x90, 0, key, 100, 2);
        break;
    case 2:
        if (CMIDITRACK *track = pick_track(song, in)) track->ADDSHORTEVENT(ticks, 0x80, 0, key, 0, 2);
        break;
    case 3:
        if (CMIDITRACK *track = pick_track(song, in)) track->ADDSHORTEVENT(ticks, 0xB0, 0, 7, 100, 2);
        break;
    case 4:
    case 5:
        if (CMIDIEVENT *event = pick_event(song, in)) event->DELETE();
        break;
    case 6:
        if (CMIDIEVENT *event = pick_event(song, in)) event->SETTICKS(ticks);
        break;
    case 7: song.PREPAREUNDOBUFFER("Step"); break;
    case 8: song.FINISHUNDOBUFFER(); break;
    case 9:
    case 10: song.UNDO(); break;
    case 11: song.REDO(); break;
    case 12:
        if (in.ConsumeBool())
            song.INSERTHOLE(ticks, in.ConsumeIntegralInRange<uint32_t>(0, 500));
        else
            song.DELETEHOLE(ticks, ticks + in.ConsumeIntegralInRange<uint32_t>(0, 500));
        break;
    case 13:
        // Taken out and put back, as a drag in an editor does.
        if (CMIDIEVENT *event = pick_event(song, in)) {
            event->REMOVEFROMLIST();
            event->TICKS = ticks;
            event->INSERTINTOLIST();
            if (!event->ISINLIST()) delete event;
        }
        break;
    case 14:
        if (CMIDIEVENT *event = pick_event(song, in); event && !event->ISLONG()) {
            if (in.ConsumeBool())
                event->SETDATA1(static_cast<uint8_t>(key));
            else
                event->SETDATA2(in.ConsumeBool() ? 0 : 90);
        }
        break;
    default:
        if (in.ConsumeBool() && song.TRACKCOUNT < 4)
            song.INSERTNEWTRACK();
        else if (song.TRACKCOUNT > 1)
            song.DELETETRACK(pick_track(song, in));
        else
            song.TESTFORMATCHINGNOTES();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    auto song = std::make_unique<CMIDIFILE>();
    song->NEWFILEINIT(4, 4, 96);
    song->INSERTNEWTRACK();
    for (int steps = 0; in.remaining_bytes() > 0 && steps < 400; ++steps) {
        edit(*song, in);
        check(*song);
    }
    song.reset();
    return 0;
}
