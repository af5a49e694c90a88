/* The LBR recording format in one place: frame constants, the header block a recording file
   starts with and how such a file is recognised. Header-only and plain C, so that the encoder,
   the decoder, the engine and C hosts share it without linking anything. */
#ifndef HARBORLARK_LBR_FORMAT_H
#define HARBORLARK_LBR_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LBR_SAMPLE_RATE 8000
#define LBR_FRAME_SAMPLES 384 /* 48 ms */
#define LBR_FRAME_MS 48
#define LBR_HEADER_BYTES 32    /* the header block a recording file starts with */
#define LBR_TAG_BLOCK_BYTES 16 /* the tag block: tag, format, channels, rate, frame length */
#define LBR_MAX_FRAME_BYTES 255 /* a frame's length byte counts itself */
#define LBR_TRAILER_BYTES 8
#define LBR_FORMAT_NUMBER 2

typedef struct LbrFileInfo {
    uint32_t frames_offset; /* where the first frame starts: 32, or 16 for the "ZUL " form */
    uint16_t frame_length;  /* bytes a frame takes at the stream's nominal rate */
    uint32_t bit_rate;      /* bit/s, from frame_length: a frame lasts 48 ms */
} LbrFileInfo;

static inline uint16_t lbr_read16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

static inline uint32_t lbr_read32(const uint8_t *p) {
    return (uint32_t)lbr_read16(p) | (uint32_t)lbr_read16(p + 2) << 16;
}

static inline int lbr_bytes_are(const uint8_t *p, const char *text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != (uint8_t)text[i]) return 0;
    return 1;
}

/* "ZUL " or "QUOR": the two tags a tag block may carry. */
static inline int lbr_is_tag(const uint8_t *bytes) {
    return lbr_bytes_are(bytes, "ZUL ", 4) || lbr_bytes_are(bytes, "QUOR", 4);
}

/* The bit rate a frame length stands for. */
static inline uint32_t lbr_bit_rate(uint16_t frame_length) { return (uint32_t)frame_length * 8000u / LBR_FRAME_MS; }

/* Recognises an LBR recording file from its first n bytes (n >= 32 needed for the 32-byte form,
   16 for the "ZUL " 16-byte form): returns 1 and fills info (frames_offset 32 or 16), else 0.
   The 32-byte form is an empty frame of length 32 with the tag block in its second half. */
static inline int lbr_file_probe(const uint8_t *data, size_t n, LbrFileInfo *info) {
    const uint8_t *tag;
    uint32_t offset;
    if (data == NULL) return 0;
    if (n >= LBR_HEADER_BYTES && data[0] == LBR_HEADER_BYTES && lbr_is_tag(data + LBR_TAG_BLOCK_BYTES)) {
        tag = data + LBR_TAG_BLOCK_BYTES;
        offset = LBR_HEADER_BYTES;
    } else if (n >= LBR_TAG_BLOCK_BYTES && lbr_bytes_are(data, "ZUL ", 4)) {
        tag = data;
        offset = LBR_TAG_BLOCK_BYTES;
    } else {
        return 0;
    }
    if (info != NULL) {
        info->frames_offset = offset;
        info->frame_length = lbr_read16(tag + 12);
        info->bit_rate = lbr_bit_rate(info->frame_length);
    }
    return 1;
}

/* Writes the 32-byte header block the recorder writes for kbps kbit/s: an empty frame whose
   second half is the "QUOR" tag block (format 2, mono, 8000 Hz, the frame length). */
static inline void lbr_file_header(uint8_t out[LBR_HEADER_BYTES], int kbps) {
    uint8_t *tag = out + LBR_TAG_BLOCK_BYTES;
    uint16_t frame_length = (uint16_t)((uint32_t)kbps * 1000u / 8u * LBR_FRAME_SAMPLES / LBR_SAMPLE_RATE);
    for (int i = 0; i < LBR_HEADER_BYTES; ++i) out[i] = 0;
    out[0] = LBR_HEADER_BYTES;
    tag[0] = 'Q';
    tag[1] = 'U';
    tag[2] = 'O';
    tag[3] = 'R';
    tag[4] = LBR_FORMAT_NUMBER;
    tag[6] = 1;
    tag[8] = (uint8_t)(LBR_SAMPLE_RATE & 0xFF);
    tag[9] = (uint8_t)(LBR_SAMPLE_RATE >> 8);
    tag[12] = (uint8_t)frame_length;
    tag[13] = (uint8_t)(frame_length >> 8);
}

#ifdef __cplusplus
}
#endif

#endif
