/** \file
 * hlmidi: the MIDI library. One include gives a host its public interface:
 * - song.h: songs (CMIDIFILE) of tracks (CMIDITRACK) of events (CMIDIEVENT), read from
 *   and written to Standard MIDI Files, edited with undo, with their track properties
 *   and note listing;
 * - tempo_map.h: ticks to milliseconds and back;
 * - playback.h: one song at a time to the MIDI outputs, on the periodic timer's thread;
 * - c_interface.h: the plain functions (MIDIOPENFILE, MIDIPLAY, ...) over songs named by
 *   handles, played through the playback window;
 * - load_mode.h: reading a file only to play it.
 *
 * Calls run on the thread that owns the message loop unless their header says otherwise.
 * Needs C++20, as song.h does.
 */
#pragma once

#include "midi/c_interface.h"
#include "midi/load_mode.h"
#include "midi/playback.h"
#include "midi/song.h"
#include "midi/tempo_map.h"
