// The Record / Play / Stop workflow: what each command or end message does in
// each view state. Kept free of Qt so the table can be checked on its own.
#pragma once

#include <cstdint>

namespace hlrec {

enum class ViewState : uint16_t { Recording = 1, Playing = 2, Empty = 3, Ready = 4 };

enum class Event { Record, Play, Stop, RecordingEnded, PlaybackEnded, Opened };

enum class Action {
    Nothing,
    Refresh,
    StartRecording,  // new document, recorder calls; Recording on success
    StartPlayback,   // Playing on success
    StopRecording,   // ask the recorder; its end message changes the state
    StopPlayback,
    StopTimerRefresh,
    FinishToReady,  // stop the timer, Ready, refresh
};

Action next_action(ViewState state, Event event);

}  // namespace hlrec
