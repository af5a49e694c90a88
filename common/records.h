/** \file
 * Records shared by every library boundary, for C and C++ callers. Layouts are part of
 * the ABI: see the static_asserts below before changing a field. */
#ifndef HARBORLARK_COMMON_RECORDS_H
#define HARBORLARK_COMMON_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** File type codes: what a sound file holds (MediaLocator::file_type). */
enum {
    FILE_WAV = 0,   ///< RIFF WAVE
    FILE_MPEG = 1,  ///< MPEG audio
    FILE_LBR = 2,   ///< an LBR recording
};

#pragma pack(push, 1)
/** PCM wave-format record: 16 bytes, little-endian on disk and in memory. */
typedef struct PcmWaveFormat {
    uint16_t format_tag;         ///< WAVE_FORMAT_PCM
    uint16_t channels;           ///< 1 mono, 2 stereo
    uint32_t samples_per_sec;    ///< sample frames per second
    uint32_t avg_bytes_per_sec;  ///< samples_per_sec x block_align
    uint16_t block_align;        ///< bytes of one sample frame: channels x bits_per_sample / 8
    uint16_t bits_per_sample;    ///< bits of one sample; the wave devices take 8 (unsigned) and 16 (signed)
} PcmWaveFormat;
#pragma pack(pop)

/** PcmWaveFormat::format_tag of PCM. */
enum { WAVE_FORMAT_PCM = 1 };

/** A parameter block passed to the get/set parameter operations of the sound engine
 *  (VIRT_REC_GET_PARAM, VIRT_REC_SET_PARAM of engine/hlsound.h). */
typedef struct RecorderParameter {
    uint16_t type;      ///< which parameter: a PARAM_* of engine/hlsound.h
    uint16_t reserved;  ///< not read; callers set 0
    /** The parameter's value, as its type says. */
    union {
        int32_t value;  ///< a number
        void *pointer;  ///< a record of the caller's, for types whose value is one
    };
} RecorderParameter;

/** Where a sound comes from or goes to. */
typedef struct MediaLocator {
    uint16_t kind;       ///< SOURCE_* or SAVE_* of engine/hlsound.h: a file name or memory
    uint16_t file_type;  ///< out: FILE_* of what was loaded or saved
    void *data;          ///< file name (NUL-terminated) or memory image; out: memory block of a save of kind 2
                         ///< (a locked global memory block, freed with GlobalFree(GlobalHandle(data)))
    uint32_t size;       ///< bytes of a memory image; out: the bytes saved
} MediaLocator;

/** Decoder settings of the MPEG decoder front, passed by value. */
typedef struct DecodeSettings {
    int16_t reduction;  ///< 0 full, 1 half, 2 quarter rate
    int16_t precision;  ///< 0 integer, 1 floating point, 2 mixed, 3 quick
    int16_t mode;       ///< 0 stereo, 1 mono, 2 left channel, 3 right channel
} DecodeSettings;

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(PcmWaveFormat) == 16);
static_assert(offsetof(PcmWaveFormat, channels) == 2);
static_assert(offsetof(PcmWaveFormat, samples_per_sec) == 4);
static_assert(offsetof(PcmWaveFormat, avg_bytes_per_sec) == 8);
static_assert(offsetof(PcmWaveFormat, block_align) == 12);
static_assert(offsetof(PcmWaveFormat, bits_per_sample) == 14);

static_assert(offsetof(RecorderParameter, reserved) == 2);
static_assert(offsetof(RecorderParameter, value) == (sizeof(void *) > 4 ? 8 : 4));
static_assert(sizeof(RecorderParameter) == (sizeof(void *) > 4 ? 16 : 8));

static_assert(offsetof(MediaLocator, file_type) == 2);
static_assert(offsetof(MediaLocator, data) == (alignof(void *) > 4 ? 8 : 4));
static_assert(offsetof(MediaLocator, size) == offsetof(MediaLocator, data) + sizeof(void *));

static_assert(sizeof(DecodeSettings) == 6);
static_assert(offsetof(DecodeSettings, precision) == 2);
static_assert(offsetof(DecodeSettings, mode) == 4);
#endif /* __cplusplus */

#endif /* HARBORLARK_COMMON_RECORDS_H */
