// Playing a SoundInfo's source through the wave output device with four buffers.
#pragma once

#include <cstdint>

#include "common/records.h"
#include "media/sound_window_info.h"

namespace hl::media {

// The PCM format the source plays in; false when it cannot be had.
bool read_output_format(SoundInfo &info, PcmWaveFormat &format);

// Makes the playback block with its four buffers; false when memory runs out or the
// format asks for no or unreasonably large buffers.
bool make_playback(SoundInfo &info, const PcmWaveFormat &format);

// Opens the first output device that takes the format; false when none does.
bool open_output_device(SoundPlayback &playback, const PcmWaveFormat &format);

// Queues up to four filled buffers on the paused device; false when the first one
// cannot be read.
bool prime_playback(SoundInfo &info);

// The index of the playback's header at `header`, or -1.
int header_index(const SoundPlayback &playback, const void *header);

// The playback's header at `header` came back: 0 refilled or left idle, 3 the last one
// returned (the playback ended), 1 failure or a header that is not queued and done.
uint16_t continue_playback(SoundInfo &info, const void *header);

// Ends the playback when nothing is left on the device (see continue_playback).
uint16_t finish_playback(SoundInfo &info);

// Stops the device at once and ends the playback; the sound stays loaded.
void stop_playback(SoundInfo &info);

// Resets and closes the device, taking back every header it held.
void close_output_device(SoundPlayback &playback);

// Frees the playback block and its buffers, without touching the device or the timer.
void release_playback(SoundInfo &info);

}  // namespace hl::media
