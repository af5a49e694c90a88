/** \file
   Little-endian numbers, as the recording formats (LBR, RIFF WAVE, the tags around MPEG
   frames) store them: the one helper of the tree. Header-only and plain C; any thread. */
#ifndef HARBORLARK_BYTE_ORDER_H
#define HARBORLARK_BYTE_ORDER_H

#include <stdint.h>

/** The 16-bit number stored little-endian in the two bytes at p. */
static inline uint16_t hl_read_le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

/** The 32-bit number stored little-endian in the four bytes at p. */
static inline uint32_t hl_read_le32(const uint8_t *p) {
    return (uint32_t)hl_read_le16(p) | (uint32_t)hl_read_le16(p + 2) << 16;
}

/** Stores v little-endian in the two bytes at p. */
static inline void hl_write_le16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

/** Stores v little-endian in the four bytes at p. */
static inline void hl_write_le32(uint8_t *p, uint32_t v) {
    hl_write_le16(p, (uint16_t)v);
    hl_write_le16(p + 2, (uint16_t)(v >> 16));
}

#endif
