/** \file
 * Status codes of the sound engine and the recorder interface. Usable from C
 * and C++; in both a Status is 16 bits wide.
 */
#pragma once

#ifdef __cplusplus
#include <cstdint>

extern "C" {

/** What a call of the sound engine or the recorder interface did: STATUS_OK, a state, or
 *  why it failed. 22 is no code. */
enum Status : uint16_t {
#else
#include <stdint.h>

typedef uint16_t Status;
enum {
#endif
    STATUS_OK = 0,                        ///< done
    STATUS_RECORDING = 1,                 ///< a recording is in progress
    STATUS_PLAYING = 2,                   ///< a sound is being played
    STATUS_PLAYBACK_FINISHED = 3,         ///< a playback came to its end; used only by the sound window
    STATUS_IDLE = 4,                      ///< the recorder is idle
    STATUS_FAILED = 5,                    ///< failed for a reason with no code of its own
    STATUS_NOTHING_TO_PLAY = 6,           ///< there is no sound to play
    STATUS_NOTHING_TO_SAVE = 7,           ///< there is no sound to save
    STATUS_OPEN_INPUT_FAILED = 8,         ///< the input file could not be opened
    STATUS_OPEN_OUTPUT_FAILED = 9,        ///< the output file could not be opened
    STATUS_INVALID_HEADER = 10,           ///< the file opened has an invalid header
    STATUS_NO_MEMORY = 11,                ///< not enough memory to record or play
    STATUS_SOUND_CARD_FAILED = 12,        ///< the sound device could not be opened
    STATUS_WRITE_FAILED = 13,             ///< a file could not be written
    STATUS_READ_FAILED = 14,              ///< a file could not be read
    STATUS_NO_TIMER = 15,                 ///< no window timer could be had
    STATUS_NOT_FOUND = 16,                ///< the recording information was not found
    STATUS_ALREADY_EXISTS = 17,           ///< the recording information could not be overwritten
    STATUS_CREATE_FAILED = 18,            ///< the recorder could not be created
    STATUS_INVALID_PARAMETER_TYPE = 19,   ///< a parameter type that the object does not have
    STATUS_INVALID_PARAMETER_VALUE = 20,  ///< a parameter value out of its range
    STATUS_READ_ONLY_PARAMETER = 21,      ///< a parameter that can only be read
    STATUS_NO_OBJECT = 23,                ///< no such object: an unknown handle, or a null record
};

#ifdef __cplusplus
}  // extern "C"
#endif  // __cplusplus
