/*
 * Turns a status code into fixed English text through a single switch, with no state or
 * allocation. The texts are string literals, so a returned pointer stays valid for as long as the
 * library or program holding this code is loaded, and must be neither freed nor written to.
 */
#include "common/status_text.h"

namespace hl {

// Takes a plain 16-bit number, so a value outside the Status enumeration is acceptable input.
const char *status_text(uint16_t status) {
    switch (status) {
    case STATUS_OK: return "Operation Completed Successfully";
    case STATUS_RECORDING: return "A Recording is in Progress";
    case STATUS_PLAYING: return "A Sound is being Played";
    case STATUS_IDLE: return "The recorder is idle";
    case STATUS_FAILED: return "";
    case STATUS_NOTHING_TO_PLAY: return "There is Nothing to Play";
    case STATUS_NOTHING_TO_SAVE: return "There is Nothing to Save";
    case STATUS_OPEN_INPUT_FAILED: return "Could not Open Input File";
    case STATUS_OPEN_OUTPUT_FAILED: return "Could not Open Output File";
    case STATUS_INVALID_HEADER: return "The file being Opened has an Invalid Header";
    case STATUS_NO_MEMORY: return "There was not Enough Memory to Record/Play";
    case STATUS_SOUND_CARD_FAILED: return "The Sound Card Could'nt be Opened for Recording/Playing";
    case STATUS_WRITE_FAILED: return "Could not Write to File";
    case STATUS_READ_FAILED: return "Could not Read from File";
    case STATUS_NO_TIMER: return "Could not get a Window's Timer";
    case STATUS_NOT_FOUND: return "Could not find recording information";
    case STATUS_ALREADY_EXISTS: return "Could not overwrite recording information";
    case STATUS_CREATE_FAILED: return "Could not Create the Recorder";
    case STATUS_INVALID_PARAMETER_TYPE: return "Invalid Parameter Type passed to Set/Get Parameter";
    case STATUS_INVALID_PARAMETER_VALUE: return "Invalid Parameter Value Passed to Set/Get Parameter";
    case STATUS_READ_ONLY_PARAMETER: return "Parameter Type is Read-Only. Can't use set_parameter";
    // STATUS_PLAYBACK_FINISHED and STATUS_NO_OBJECT land here along with unknown numbers, so
    // callers must check for nullptr before printing the result.
    default: return nullptr;
    }
}

}  // namespace hl
