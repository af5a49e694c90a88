// The media render interface: a MIDI song through the MIDI library's playback
// window, a PCM WAV or LBR sound through the sound window. Also the TRUESPEECH_
// placeholders.
#include <cstring>
#include <string>

#include "common/guard.h"
#include "media/hlmedia.h"
#include "midi/hlmidi.h"

namespace {

// A file name of `size` bytes need not end in a NUL; the MIDI library reads to one.
std::string file_name(const void *data, uint32_t size) {
    const char *text = static_cast<const char *>(data);
    return std::string(text, strnlen(text, size));
}

uint16_t open_midi(const void *data, uint32_t size, uint32_t flags) {
    if (flags & HLSOUND_MEMORY_IMAGE) return MIDIOPENFILE(data, size, 1);
    const std::string name = file_name(data, size);
    return MIDIOPENFILE(name.c_str(), static_cast<uint32_t>(name.size()), 0);
}

// The record's own song goes when another replaces it; if it plays, play ends first.
void close_own_song(MediaInfo &info) {
    if (info.song) hl::midi::close_song(info.song);
    info.song = 0;
}

}  // namespace

extern "C" {

MediaInfo *HLMEDIACREATEPDB(uint16_t parent) {
    return hl::guarded<MediaInfo *>(nullptr, [&]() -> MediaInfo * {
        auto *info = new MediaInfo{};
        info->parent = parent;
        return info;
    });
}

uint16_t HLMEDIALOAD(MediaInfo *info, const void *data, uint32_t size, uint32_t flags) {
    return hl::guarded<uint16_t>(HLMEDIA_FAILED, [&]() -> uint16_t {
        if (!info || !data || !(flags & (HLSOUND_FILE_NAME | HLSOUND_MEMORY_IMAGE))) return HLMEDIA_FAILED;
        if (const uint16_t song = open_midi(data, size, flags)) {
            close_own_song(*info);
            info->song = song;
            info->kind = MEDIA_MIDI;
            return HLMEDIA_DONE;
        }
        if (!info->sound && !(info->sound = HLSOUNDCREATEPDB(info->parent))) return HLMEDIA_FAILED;
        switch (HLSOUNDLOAD(info->sound, data, size, flags)) {
        case HLSOUND_DONE: info->kind = MEDIA_SOUND; return HLMEDIA_DONE;
        case HLSOUND_BUSY: return HLMEDIA_DONE;
        case HLSOUND_KEPT: return HLMEDIA_FAILED;
        default:
            info->kind = MEDIA_NOTHING;
            HLSOUNDDESTROYPDB(info->sound);
            info->sound = nullptr;
            return HLMEDIA_FAILED;
        }
    });
}

uint16_t HLMEDIARENDER(MediaInfo *info) {
    return hl::guarded<uint16_t>(HLMEDIA_FAILED, [&]() -> uint16_t {
        if (!info) return HLMEDIA_FAILED;
        if (info->kind == MEDIA_MIDI) {
            if (MIDIISPLAYING()) return HLMEDIA_FAILED;
            MIDISETOUTDEVICE(info->song, -1);
            // A fresh playback window: the shared one would close the song it played
            // last, which may belong to another record.
            MIDIDESTROYPLAYBACKWINDOW(info->song);
            return MIDIPLAY(info->song, info->parent, 0, 0, 0xFFFFFFFF, 0) ? HLMEDIA_DONE : HLMEDIA_FAILED;
        }
        if (HLSOUNDISAUTOPLAY(info->sound)) {
            if (HLSOUNDRENDER(info->sound) == HLSOUND_FAILED) return HLMEDIA_FAILED;
            HLSOUNDSHOWWINDOW(info->sound, 1);
        }
        return HLMEDIA_DONE;
    });
}

uint16_t HLMEDIAABORT(MediaInfo *info) {
    return hl::guarded<uint16_t>(HLMEDIA_FAILED, [&]() -> uint16_t {
        if (MIDIISPLAYING()) MIDISTOPPLAY();
        if (!info) return HLMEDIA_FAILED;
        HLSOUNDABORT(info->sound);
        HLSOUNDDESTROYPDB(info->sound);
        info->sound = nullptr;
        return HLMEDIA_DONE;
    });
}

uint16_t HLMEDIADESTROYPDB(MediaInfo *info) {
    return hl::guarded<uint16_t>(HLMEDIA_FAILED, [&]() -> uint16_t {
        if (!info) return HLMEDIA_DONE;
        // Play ends before the outputs close: no tick runs once this returns.
        hl::midi::end_play_now();
        MIDIDESTROYPLAYBACKWINDOW(info->song);
        close_own_song(*info);
        HLSOUNDDESTROYPDB(info->sound);
        delete info;
        return HLMEDIA_DONE;
    });
}

int32_t TRUESPEECH_VERSION(void) {
    return hl::guarded<int32_t>(0, [&]() -> int32_t { return 0; });
}
int32_t TRUESPEECH_INIT(void *, void *) {
    return hl::guarded<int32_t>(0, [&]() -> int32_t { return 0; });
}
int32_t TRUESPEECH_RESET(int32_t) {
    return hl::guarded<int32_t>(0, [&]() -> int32_t { return 0; });
}
int32_t TRUESPEECH_TERM(int32_t) {
    return hl::guarded<int32_t>(0, [&]() -> int32_t { return 0; });
}
int32_t TRUESPEECH_DECOD(int32_t, void *, void *) {
    return hl::guarded<int32_t>(0, [&]() -> int32_t { return 0; });
}

}  // extern "C"
