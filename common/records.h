/* Records shared by every library boundary, for C and C++ callers. Layouts are part of
 * the ABI: see the static_asserts below before changing a field. */
#ifndef HARBORLARK_COMMON_RECORDS_H
#define HARBORLARK_COMMON_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* File type codes. */
enum { FILE_WAV = 0, FILE_MPEG = 1, FILE_LBR = 2 };

#pragma pack(push, 1)
/* PCM wave-format record: 16 bytes, little-endian on disk and in memory. */
typedef struct PcmWaveFormat {
    uint16_t format_tag;  // 1 = PCM
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
} PcmWaveFormat;
#pragma pack(pop)

enum { WAVE_FORMAT_PCM = 1 };

/* A parameter block passed to the get/set parameter operations. */
typedef struct RecorderParameter {
    uint16_t type;
    uint16_t reserved; /* not read; callers set 0 */
    union {
        int32_t value;
        void *pointer;
    };
} RecorderParameter;

/* Where a sound comes from or goes to. */
typedef struct MediaLocator {
    uint16_t kind;
    uint16_t file_type; /* out: FILE_* of what was loaded or saved */
    void *data;         /* file name or memory image; out: memory block of a save of kind 2 */
    uint32_t size;
} MediaLocator;

/* Decoder settings, passed by value. */
typedef struct DecodeSettings {
    int16_t reduction; /* 0 full, 1 half, 2 quarter rate */
    int16_t precision;
    int16_t mode;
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
