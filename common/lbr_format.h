/** \file
   The LBR recording format in one place: the frame and its bit stream's fixed tables, the tag
   block, the header blocks a recording file may start with and how such a file is recognised.
   Header-only and plain C, so that the encoder, the decoder, the engine and C hosts share it
   without linking anything. Every function here is pure: any thread. */
#ifndef HARBORLARK_LBR_FORMAT_H
#define HARBORLARK_LBR_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#include "common/byte_order.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LBR_SAMPLE_RATE 8000      /**< samples per second of every LBR stream (mono, 16-bit PCM) */
#define LBR_FRAME_SAMPLES 384     /**< samples of one frame: 48 ms */
#define LBR_FRAME_MS 48           /**< milliseconds of one frame */
#define LBR_HEADER_BYTES 32       /**< the header block a recording file starts with */
#define LBR_LONG_HEADER_BYTES 255 /**< the header block of the 255-byte layout */
#define LBR_TAG_BLOCK_BYTES 16    /**< tag, format, channels, rate, frame length */
#define LBR_MAX_FRAME_BYTES 255   /**< the largest frame: a frame's length byte counts itself */
#define LBR_TRAILER_BYTES 8       /**< the end-of-stream trailer an encoder may append */
#define LBR_TRAILER_SYNC 0xAA     /**< the trailer starts with four of these */
#define LBR_TRAILER_SYNC_BYTES 4  /**< sync bytes at the start of the trailer */
#define LBR_FORMAT_NUMBER 2       /**< the format number of the tag block that the decoder plays */

/** \name The frame's bit stream
   32 subbands of 12 slots, coded in 4 granules of 3 slots. Bands 1..25
   carry an allocation code (3 bits for bands 1..6, 2 bits above), which is the band's
   quantiser class; coded bands then carry a 5-bit scale-factor offset from a 5-bit base. */
/** @{ */
#define LBR_BANDS 32           /**< subbands */
#define LBR_SLOTS 12           /**< samples of each subband in a frame */
#define LBR_GRANULES 4         /**< granules of a frame, of 3 slots each */
#define LBR_FIRST_CODED_BAND 1 /**< the first band that carries an allocation code */
#define LBR_LAST_CODED_BAND 25 /**< the last band that carries an allocation code */
#define LBR_SCALE_BITS 5       /**< bits of the scale-factor base and of each offset */
#define LBR_CLASSES 8          /**< quantiser classes: none, 3, 5, 7, 9, 15, 31 and 63 levels */
#define LBR_TRIPLE_CODES 27    /**< code words of the 3-level class: one per three values */
/** @} */

/** Bits of the allocation code of band (1..25): 3 for bands 1..6, 2 above. */
static inline int lbr_allocation_bits(int band) { return band <= 6 ? 3 : 2; }

/** Levels of the quantiser class `cls` (0..7); class 0 carries no samples. */
static inline int lbr_class_levels(int cls) {
    static const uint8_t levels[LBR_CLASSES] = {0, 3, 5, 7, 9, 15, 31, 63};
    return levels[cls];
}

/** Bits of each sample of a class (0..7) coded plainly (7, 15, 31 and 63 levels), value + (levels-1)/2;
   0 for the others. */
static inline int lbr_plain_bits(int cls) {
    static const uint8_t bits[LBR_CLASSES] = {0, 0, 0, 3, 0, 4, 5, 6};
    return bits[cls];
}

/** Bits of the code word of a granule's three samples grouped as v0 + N v1 + N^2 v2 (5 and 9
   levels: classes 2 and 4); 0 for the others. */
static inline int lbr_group_bits(int cls) { return cls == 2 ? 7 : cls == 4 ? 10 : 0; }

/** The variable-length code of the 3-level class: each code word (MSB first) with its three
   values in time order. */
typedef struct LbrTripleCode {
    uint8_t bits;     /**< the code word, in its low `length` bits */
    uint8_t length;   /**< bits of the code word: 2, 5 or 6 */
    int8_t values[3]; /**< the three sample values it stands for, each -1, 0 or 1 */
} LbrTripleCode;

/** The LBR_TRIPLE_CODES code words of the 3-level class, a static table in code-word order. */
static inline const LbrTripleCode *lbr_triple_codes(void) {
    static const LbrTripleCode codes[LBR_TRIPLE_CODES] = {
        {0x00, 2, {0, 0, 0}},   {0x08, 5, {0, 0, 1}},   {0x09, 5, {1, 0, 0}},   {0x0A, 5, {-1, 0, 0}},
        {0x0B, 5, {0, -1, 0}},  {0x0C, 5, {0, 0, -1}},  {0x0D, 5, {0, 1, 0}},   {0x0E, 5, {-1, 0, 1}},
        {0x0F, 5, {1, 0, -1}},  {0x10, 5, {1, -1, 0}},  {0x11, 5, {0, -1, 1}},  {0x12, 5, {0, 1, 1}},
        {0x13, 5, {-1, -1, 0}}, {0x14, 5, {-1, 1, 0}},  {0x15, 5, {1, 1, 0}},   {0x16, 5, {1, -1, 1}},
        {0x17, 5, {-1, 1, -1}}, {0x18, 5, {0, 1, -1}},  {0x19, 5, {0, -1, -1}}, {0x1A, 5, {-1, -1, -1}},
        {0x1B, 5, {1, 1, 1}},   {0x1C, 5, {-1, 0, -1}}, {0x1D, 5, {1, 0, 1}},   {0x3C, 6, {1, 1, -1}},
        {0x3D, 6, {-1, 1, 1}},  {0x3E, 6, {1, -1, -1}}, {0x3F, 6, {-1, -1, 1}},
    };
    return codes;
}

/** The tag block (16 bytes, little-endian), as lbr_read_tag_block() reads it. */
typedef struct LbrTagBlock {
    uint8_t tag[4];        /**< "ZUL " or "QUOR" */
    uint16_t format;       /**< format number: LBR_FORMAT_NUMBER */
    uint16_t channels;     /**< 1 */
    uint32_t rate;         /**< samples per second: LBR_SAMPLE_RATE */
    uint16_t frame_length; /**< bytes a frame takes at the stream's nominal rate */
} LbrTagBlock;

/** What lbr_file_probe() learns of a recording file. */
typedef struct LbrFileInfo {
    uint32_t frames_offset; /**< where the first frame starts: 32, 16 or 255 */
    uint16_t frame_length;  /**< from the tag block */
    uint32_t bit_rate;      /**< bit/s, from frame_length: a frame lasts 48 ms */
} LbrFileInfo;

/** Whether the four bytes at `at` are `tag` ("ZUL " or "QUOR"): 1 or 0. */
static inline int lbr_tag_is(const uint8_t *at, const char *tag) {
    for (int i = 0; i < 4; ++i)
        if (at[i] != (uint8_t)tag[i]) return 0;
    return 1;
}

/** Whether the four bytes at `at` are "ZUL " or "QUOR", the two tags a tag block may carry:
    1 or 0. */
static inline int lbr_is_tag(const uint8_t *at) { return lbr_tag_is(at, "ZUL ") || lbr_tag_is(at, "QUOR"); }

/** The tag block of the LBR_TAG_BLOCK_BYTES bytes at block, as they stand (nothing is
    checked). */
static inline LbrTagBlock lbr_read_tag_block(const uint8_t *block) {
    LbrTagBlock tag;
    for (int i = 0; i < 4; ++i) tag.tag[i] = block[i];
    tag.format = hl_read_le16(block + 4);
    tag.channels = hl_read_le16(block + 6);
    tag.rate = hl_read_le32(block + 8);
    tag.frame_length = hl_read_le16(block + 12);
    return tag;
}

/** The bit rate, in bit/s, that a frame length in bytes stands for (a frame lasts 48 ms). */
static inline uint32_t lbr_bit_rate(uint16_t frame_length) { return (uint32_t)frame_length * 8000u / LBR_FRAME_MS; }

/** Recognises an LBR recording file from its first n bytes and returns 1 with info filled (if
   info is non-NULL), else 0. The layouts, by the first byte:
   - 32, with a tag block at offset 16: the 32-byte header block, which reads as an empty frame;
     frames from 32 (needs n >= 32);
   - "ZUL " at offset 0: the 16-byte tag block alone; frames from 16 (needs n >= 16);
   - 0xFF with the top four bits of byte 1 set, with a tag block at offset 16: the 255-byte
     header block; frames from 255 (recognised from n >= 32).
   The tag block's format number is not checked here. */
static inline int lbr_file_probe(const uint8_t *data, size_t n, LbrFileInfo *info) {
    const uint8_t *tag;
    uint32_t offset;
    if (data == NULL) return 0;
    if (n >= LBR_HEADER_BYTES && data[0] == LBR_HEADER_BYTES && lbr_is_tag(data + LBR_TAG_BLOCK_BYTES)) {
        tag = data + LBR_TAG_BLOCK_BYTES;
        offset = LBR_HEADER_BYTES;
    } else if (n >= LBR_TAG_BLOCK_BYTES && lbr_tag_is(data, "ZUL ")) {
        tag = data;
        offset = LBR_TAG_BLOCK_BYTES;
    } else if (n >= LBR_HEADER_BYTES && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0 &&
               lbr_is_tag(data + LBR_TAG_BLOCK_BYTES)) {
        tag = data + LBR_TAG_BLOCK_BYTES;
        offset = LBR_LONG_HEADER_BYTES;
    } else {
        return 0;
    }
    if (info != NULL) {
        info->frames_offset = offset;
        info->frame_length = hl_read_le16(tag + 12);
        info->bit_rate = lbr_bit_rate(info->frame_length);
    }
    return 1;
}

/** Recognises an LBR recording file as lbr_file_probe does and returns 1 only when the decoder
   also accepts its tag block: format number 2 and a frame length that is not 0. Players outside
   the engine (the plugin, the web page) refuse what the decoder refuses. */
static inline int lbr_file_playable(const uint8_t *data, size_t n, LbrFileInfo *info) {
    LbrFileInfo found;
    if (!lbr_file_probe(data, n, &found)) return 0;
    const uint8_t *tag = found.frames_offset == LBR_TAG_BLOCK_BYTES ? data : data + LBR_TAG_BLOCK_BYTES;
    if (hl_read_le16(tag + 4) != LBR_FORMAT_NUMBER || found.frame_length == 0) return 0;
    if (info != NULL) *info = found;
    return 1;
}

/** Writes the 32-byte header block the recorder writes for kbps kbit/s: an empty frame whose
   second half is the "QUOR" tag block (format 2, mono, 8000 Hz, the frame length
   (kbps x 1000 / 8) x 384 / 8000). */
static inline void lbr_file_header(uint8_t out[LBR_HEADER_BYTES], int kbps) {
    uint8_t *tag = out + LBR_TAG_BLOCK_BYTES;
    uint16_t frame_length = (uint16_t)((uint32_t)kbps * 1000u / 8u * LBR_FRAME_SAMPLES / LBR_SAMPLE_RATE);
    for (int i = 0; i < LBR_HEADER_BYTES; ++i) out[i] = 0;
    out[0] = LBR_HEADER_BYTES;
    tag[0] = 'Q';
    tag[1] = 'U';
    tag[2] = 'O';
    tag[3] = 'R';
    hl_write_le16(tag + 4, LBR_FORMAT_NUMBER);
    hl_write_le16(tag + 6, 1);
    hl_write_le32(tag + 8, LBR_SAMPLE_RATE);
    hl_write_le16(tag + 12, frame_length);
}

#ifdef __cplusplus
}
#endif

#endif
