// Status codes of the sound engine and the recorder interface. Usable from C
// and C++; in both a Status is 16 bits wide.
#pragma once

#ifdef __cplusplus
#include <cstdint>

extern "C" {

enum Status : uint16_t {
#else
#include <stdint.h>

typedef uint16_t Status;
enum {
#endif
    STATUS_OK = 0,
    STATUS_RECORDING = 1,
    STATUS_PLAYING = 2,
    STATUS_PLAYBACK_FINISHED = 3,  // used only by the sound window
    STATUS_IDLE = 4,
    STATUS_FAILED = 5,
    STATUS_NOTHING_TO_PLAY = 6,
    STATUS_NOTHING_TO_SAVE = 7,
    STATUS_OPEN_INPUT_FAILED = 8,
    STATUS_OPEN_OUTPUT_FAILED = 9,
    STATUS_INVALID_HEADER = 10,
    STATUS_NO_MEMORY = 11,
    STATUS_SOUND_CARD_FAILED = 12,
    STATUS_WRITE_FAILED = 13,
    STATUS_READ_FAILED = 14,
    STATUS_NO_TIMER = 15,
    STATUS_NOT_FOUND = 16,
    STATUS_ALREADY_EXISTS = 17,
    STATUS_CREATE_FAILED = 18,
    STATUS_INVALID_PARAMETER_TYPE = 19,
    STATUS_INVALID_PARAMETER_VALUE = 20,
    STATUS_READ_ONLY_PARAMETER = 21,
    STATUS_NO_OBJECT = 23,
};

#ifdef __cplusplus
}  // extern "C"
#endif  // __cplusplus
