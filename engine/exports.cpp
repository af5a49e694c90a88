// The C exports: handle lookup, dispatch, and no exception across the boundary.
#include "common/guard.h"
#include "engine/hlsound.h"
#include "engine/player.h"
#include "engine/recorder.h"

// Exported by their declarations in hlsound.h.
#define HL_EXPORT extern "C"

using namespace hl::engine;

namespace {

template <class T>
uint16_t make_object(HWND window, uint16_t user_value) {
    return register_object(std::make_unique<T>(window, user_value));
}

}  // namespace

HL_EXPORT uint16_t VIRT_WAV_REC_NEW(uint16_t notify_window, uint16_t user_value, uint16_t kind) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        switch (kind) {
        case RECORDER_WAV: return make_object<WavRecorder>(notify_window, user_value);
        case RECORDER_LBR: return make_object<LbrRecorder>(notify_window, user_value);
        default: return 0;
        }
    });
}

HL_EXPORT void VIRT_WAV_REC_DELETE(uint16_t handle) {
    hl::guarded([&] {
        // An owned player goes with its recorder, never on its own.
        auto *player = find_as<WavPlayer>(handle);
        if (player == nullptr || !player->owned()) destroy_object(handle);
    });
}

HL_EXPORT uint16_t VIRT_REC_PLAY(uint16_t handle, uint16_t on) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        if (auto *recorder = find_as<WavRecorder>(handle)) return recorder->play(on != 0);
        if (auto *player = find_as<WavPlayer>(handle)) return on != 0 ? player->play() : player->stop();
        return STATUS_NO_OBJECT;
    });
}

HL_EXPORT uint16_t VIRT_REC_RECORD(uint16_t handle, uint16_t on) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        auto *recorder = find_as<WavRecorder>(handle);
        if (recorder == nullptr) return STATUS_NO_OBJECT;
        return on != 0 ? recorder->record() : recorder->stop_recording();
    });
}

HL_EXPORT uint16_t VIRT_REC_PAUSE(uint16_t handle, uint16_t on) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        auto *recorder = find_as<WavRecorder>(handle);
        if (recorder == nullptr) return STATUS_NO_OBJECT;
        return recorder->pause(on != 0);
    });
}

HL_EXPORT uint16_t VIRT_REC_GET_PARAM(uint16_t handle, RecorderParameter *parameter) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        SoundObject *object = find_object(handle);
        if (object == nullptr || parameter == nullptr) return STATUS_NO_OBJECT;
        return object->get_parameter(parameter);
    });
}

HL_EXPORT uint16_t VIRT_REC_SET_PARAM(uint16_t handle, RecorderParameter *parameter) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        SoundObject *object = find_object(handle);
        if (object == nullptr || parameter == nullptr) return STATUS_NO_OBJECT;
        return object->set_parameter(parameter);
    });
}

HL_EXPORT uint16_t VIRT_REC_SAVE_AS(uint16_t handle, MediaLocator *target) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        auto *recorder = find_as<WavRecorder>(handle);
        if (recorder == nullptr) return STATUS_NO_OBJECT;
        return recorder->save_as(target);
    });
}

HL_EXPORT uint16_t VIRT_REC_LOAD(uint16_t handle, uint16_t player) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        auto *recorder = find_as<WavRecorder>(handle);
        if (recorder == nullptr) return STATUS_NO_OBJECT;
        return recorder->attach_player(player);
    });
}

HL_EXPORT uint16_t CREATE_PLAYER(uint16_t notify_window, uint16_t user_value, MediaLocator *source) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        if (source == nullptr) return 0;
        SoundFile file = open_source_file(*source);
        if (!file.is_open()) return 0;
        std::optional<uint16_t> type = detect_file_type(file);
        if (!type) return 0;
        switch (*type) {
        case FILE_WAV: return make_object<WavPlayer>(notify_window, user_value);
        case FILE_LBR: return make_object<LbrPlayer>(notify_window, user_value);
        default: return make_object<MpegPlayer>(notify_window, user_value);
        }
    });
}

HL_EXPORT uint16_t VIRT_PLAY_LOAD(uint16_t handle, MediaLocator *source) {
    return hl::guarded<uint16_t>(STATUS_NO_MEMORY, STATUS_FAILED, [&]() -> uint16_t {
        auto *player = find_as<WavPlayer>(handle);
        if (player == nullptr) return STATUS_NO_OBJECT;
        return player->load(source);
    });
}

HL_EXPORT void RECORDER_CALLBACK_PROC(uint16_t window, uint16_t, uint16_t timer_id, uint32_t) {
    hl::guarded([&] {
        if (auto *recorder = dynamic_cast<WavRecorder *>(find_by_timer(window, timer_id))) recorder->on_timer();
    });
}

HL_EXPORT void PLAYER_CALLBACK_PROC(uint16_t window, uint16_t, uint16_t timer_id, uint32_t) {
    hl::guarded([&] {
        if (auto *player = dynamic_cast<WavPlayer *>(find_by_timer(window, timer_id))) player->on_timer();
    });
}
