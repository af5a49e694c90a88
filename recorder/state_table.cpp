/*
 * Looks up the one action that answers an event in a given view state. It keeps no state and
 * changes none: the caller carries out the result and sets the next state itself.
 */
#include "recorder/state_table.h"

namespace hlrec {

// End messages never start anything: one that arrives after the state has
// already moved on (for instance drained by an open) only refreshes.
Action next_action(ViewState state, Event event)
{
    switch (event) {
    case Event::Opened: return Action::FinishToReady;
    case Event::Record:
        switch (state) {
        case ViewState::Empty:
        case ViewState::Ready: return Action::StartRecording;
        case ViewState::Recording: return Action::FinishToReady;
        case ViewState::Playing: return Action::Refresh;
        }
        break;
    case Event::Play:
        switch (state) {
        case ViewState::Ready: return Action::StartPlayback;
        case ViewState::Playing: return Action::FinishToReady;
        case ViewState::Empty:
        case ViewState::Recording: return Action::Refresh;
        }
        break;
    case Event::Stop:
        switch (state) {
        case ViewState::Recording: return Action::StopRecording;
        case ViewState::Playing: return Action::StopPlayback;
        case ViewState::Empty:
        case ViewState::Ready: return Action::Nothing;
        }
        break;
    case Event::RecordingEnded: return state == ViewState::Recording ? Action::FinishToReady : Action::StopTimerRefresh;
    // A late playback end leaves the timer alone, unlike a late recording end, so a recording
    // begun meanwhile keeps its ticks.
    case Event::PlaybackEnded: return state == ViewState::Playing ? Action::FinishToReady : Action::Refresh;
    }
    // Reached only by a value outside the enumerators, since each listed case returns.
    return Action::Nothing;
}

}  // namespace hlrec
