/* Little-endian numbers, as the recording formats (LBR, RIFF WAVE, the tags around MPEG
   frames) store them: the one helper of the tree. Header-only and plain C. */
#ifndef HARBORLARK_BYTE_ORDER_H
#define HARBORLARK_BYTE_ORDER_H

#include <stdint.h>

static inline uint16_t hl_read_le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

static inline uint32_t hl_read_le32(const uint8_t *p) {
    return (uint32_t)hl_read_le16(p) | (uint32_t)hl_read_le16(p + 2) << 16;
}

static inline void hl_write_le16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static inline void hl_write_le32(uint8_t *p, uint32_t v) {
    hl_write_le16(p, (uint16_t)v);
    hl_write_le16(p + 2, (uint16_t)(v >> 16));
}

#endif
