// The HLSOUND exports: load, render and stop one sound per SoundInfo.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/guard.h"
#include "media/hlmedia.h"
#include "media/sound_window_info.h"
#include "media/sound_window_playback.h"
#include "media/sound_window_window.h"
#include "platform/messages.h"
#include "platform/mmio.h"

using namespace hl::media;

namespace {

// Timer ids count per window and each record has its own window, so several sounds can use the
// same id.
constexpr UINT PLAYBACK_TIMER = 1;
constexpr UINT PLAYBACK_TIMER_MS = 55;

// Every live record, so that a header pointer from outside is only followed when it
// is one of our own.
std::vector<SoundInfo *> &live_sounds() {
    static std::vector<SoundInfo *> sounds;
    return sounds;
}

// Takes a loaded sound from its first data byte to a running device. On failure the timer and the
// playback block may be left behind for HLSOUNDRENDER to clean up; only the device is closed here.
bool start_render(SoundInfo &info) {
    if (mmioSeek(info.source.file, static_cast<LONG>(info.source.data_position), SEEK_SET) < 0) return false;
    info.read_position = info.source.data_position;
    PcmWaveFormat format{};
    if (!read_output_format(info, format) || !make_playback(info, format)) return false;
    // The timer is set on this window, so the window must exist first.
    if (!info.window && !create_sound_window(info)) return false;
    SoundPlayback &playback = *info.playback;
    playback.timer = static_cast<uint16_t>(SetTimer(info.window, PLAYBACK_TIMER, PLAYBACK_TIMER_MS, nullptr));
    if (!playback.timer) return false;
    if (!open_output_device(playback, format)) return false;
    if (!prime_playback(info)) {
        close_output_device(playback);
        return false;
    }
    return true;
}

void unload(SoundInfo &info) {
    info.source.close();
    info.flags &= ~SOUND_LOADED;
}

}  // namespace

extern "C" {

SoundInfo *HLSOUNDCREATEPDB(uint16_t parent) {
    return hl::guarded<SoundInfo *>(nullptr, [&]() -> SoundInfo * {
        std::unique_ptr<SoundInfo> info(new SoundInfo);
        live_sounds().push_back(info.get());
        info->parent = parent;
        return info.release();
    });
}

uint16_t HLSOUNDLOAD(SoundInfo *info, const void *data, uint32_t size, uint32_t flags) {
    return hl::guarded<uint16_t>(HLSOUND_FAILED, [&]() -> uint16_t {
        if (!info) return HLSOUND_FAILED;
        if (info->has(SOUND_PLAYING)) return HLSOUND_BUSY;
        SoundSource source;
        if (!open_sound_source(data, size, flags, source))
            return info->has(SOUND_LOADED) ? HLSOUND_KEPT : HLSOUND_FAILED;
        info->source = std::move(source);
        info->read_position = info->source.data_position;
        info->flags |= SOUND_LOADED;
        return HLSOUND_DONE;
    });
}

uint16_t HLSOUNDRENDER(SoundInfo *info) {
    return hl::guarded<uint16_t>(HLSOUND_FAILED, [&]() -> uint16_t {
        if (!info || !info->has(SOUND_LOADED)) return HLSOUND_FAILED;
        if (info->has(SOUND_PLAYING)) return HLSOUND_BUSY;
        if (!start_render(*info)) {
            if (info->playback && info->playback->timer) KillTimer(info->window, info->playback->timer);
            release_playback(*info);
            return HLSOUND_FAILED;
        }
        info->flags |= SOUND_PLAYING;
        return HLSOUND_DONE;
    });
}

void HLSOUNDSHOWWINDOW(SoundInfo *info, uint32_t show) {
    hl::guarded([&] {
        if (!info || !info->window) return;
        ShowWindow(info->window, show ? SW_SHOWMINNOACTIVE : SW_HIDE);
    });
}

int32_t HLSOUNDISAUTOPLAY(SoundInfo *info) {
    return hl::guarded<int32_t>(0, [&]() -> int32_t { return !info || info->has(SOUND_AUTOPLAY) ? 1 : 0; });
}

uint16_t HLSOUNDCONTINUE(WAVEHDR *header) {
    return hl::guarded<uint16_t>(HLSOUND_FAILED, [&]() -> uint16_t {
        for (SoundInfo *info : live_sounds()) {
            if (info->playback && header_index(*info->playback, header) >= 0) return continue_playback(*info, header);
        }
        return HLSOUND_FAILED;
    });
}

uint16_t HLSOUNDSTOP(SoundInfo *info) {
    return hl::guarded<uint16_t>(HLSOUND_FAILED, [&]() -> uint16_t {
        if (!info) return HLSOUND_FAILED;
        stop_playback(*info);
        return HLSOUND_DONE;
    });
}

uint16_t HLSOUNDABORT(SoundInfo *info) {
    return hl::guarded<uint16_t>(HLSOUND_FAILED, [&]() -> uint16_t {
        if (!info) return HLSOUND_FAILED;
        stop_playback(*info);
        if (info->has(SOUND_LOADED)) unload(*info);
        return HLSOUND_DONE;
    });
}

uint16_t HLSOUNDDESTROYPDB(SoundInfo *info) {
    return hl::guarded<uint16_t>(HLSOUND_FAILED, [&]() -> uint16_t {
        if (!info) return HLSOUND_DONE;
        HLSOUNDABORT(info);
        if (const HWND window = std::exchange(info->window, 0)) DestroyWindow(window);
        auto &sounds = live_sounds();
        sounds.erase(std::remove(sounds.begin(), sounds.end(), info), sounds.end());
        delete info;
        return HLSOUND_DONE;
    });
}

}  // extern "C"
