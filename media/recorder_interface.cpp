// The HLREC exports: each maps a (window, id) pair onto its recorder in the sound engine.
#include "common/guard.h"
#include "engine/hlsound.h"
#include "media/hlmedia.h"
#include "media/recorder_interface_list.h"

using hl::media::recording_list;
using hl::media::RecordingInfo;

namespace {

// The recorder of the pair, or the status to return: 16 for an unknown pair, 5 for an
// entry without a recorder.
uint16_t recorder_of(uint16_t window, uint16_t id, uint16_t &recorder) {
    const RecordingInfo *record = recording_list().find(window, id);
    if (!record) return STATUS_NOT_FOUND;
    recorder = record->recorder;
    return recorder ? STATUS_OK : STATUS_FAILED;
}

}  // namespace

extern "C" {

uint16_t HLRECCREATEPDB(uint16_t window, uint16_t id, uint16_t mode) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        if (recording_list().find(window, id)) return STATUS_ALREADY_EXISTS;
        if (mode != 0 && mode != 1) return STATUS_INVALID_PARAMETER_VALUE;
        const uint16_t recorder = VIRT_WAV_REC_NEW(window, id, RECORDER_LBR);
        if (!recorder) return STATUS_NO_MEMORY;
        if (!recording_list().append(window, id, recorder)) {
            VIRT_WAV_REC_DELETE(recorder);
            return STATUS_NO_MEMORY;
        }
        return STATUS_OK;
    });
}

uint16_t HLRECDESTROYPDB(uint16_t window, uint16_t id) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        VIRT_WAV_REC_DELETE(recording_list().remove(window, id));
        return STATUS_OK;
    });
}

uint16_t HLRECSETPARAMETER(uint16_t window, uint16_t id, RecorderParameter *parameter) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        const RecordingInfo *record = recording_list().find(window, id);
        if (!record) return STATUS_NOT_FOUND;
        // A recorder of 0 goes on to the engine, which answers 23.
        return VIRT_REC_SET_PARAM(record->recorder, parameter);
    });
}

uint16_t HLRECGETPARAMETER(uint16_t window, uint16_t id, RecorderParameter *parameter) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        uint16_t recorder = 0;
        if (const uint16_t status = recorder_of(window, id, recorder)) return status;
        return VIRT_REC_GET_PARAM(recorder, parameter);
    });
}

uint16_t HLRECRECORD(uint16_t window, uint16_t id, uint16_t on) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        uint16_t recorder = 0;
        if (const uint16_t status = recorder_of(window, id, recorder)) return status;
        return VIRT_REC_RECORD(recorder, on ? 1 : 0);
    });
}

uint16_t HLRECPAUSE(uint16_t window, uint16_t id, uint16_t on) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        uint16_t recorder = 0;
        if (const uint16_t status = recorder_of(window, id, recorder)) return status;
        return VIRT_REC_PAUSE(recorder, on ? 1 : 0);
    });
}

uint16_t HLRECPLAY(uint16_t window, uint16_t id, uint16_t on) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        uint16_t recorder = 0;
        if (const uint16_t status = recorder_of(window, id, recorder)) return status;
        return VIRT_REC_PLAY(recorder, on ? 1 : 0);
    });
}

uint16_t HLRECLOAD(uint16_t window, uint16_t id, MediaLocator *source) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        const RecordingInfo *record = recording_list().find(window, id);
        if (!record) return STATUS_NOT_FOUND;
        const uint16_t player = CREATE_PLAYER(window, id, source);
        if (!player) return STATUS_NOT_FOUND;
        if (const uint16_t status = VIRT_PLAY_LOAD(player, source)) {
            VIRT_WAV_REC_DELETE(player);
            return status;
        }
        if (const uint16_t status = VIRT_REC_LOAD(record->recorder, player)) {
            VIRT_WAV_REC_DELETE(player);
            return status;
        }
        return STATUS_OK;
    });
}

uint16_t HLRECSAVE(uint16_t window, uint16_t id, MediaLocator *target) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        uint16_t recorder = 0;
        if (const uint16_t status = recorder_of(window, id, recorder)) return status;
        return VIRT_REC_SAVE_AS(recorder, target);
    });
}

uint16_t HLRECISBUSY(uint16_t window, uint16_t id) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, [&]() -> uint16_t {
        const RecordingInfo *record = recording_list().find(window, id);
        if (!record) return STATUS_NOT_FOUND;
        if (!record->recorder) return STATUS_IDLE;
        RecorderParameter state{};
        state.type = PARAM_STATE;
        return VIRT_REC_GET_PARAM(record->recorder, &state);
    });
}

}  // extern "C"
