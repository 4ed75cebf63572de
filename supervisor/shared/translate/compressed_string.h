// The compressed message record and its expansion; the light half of translate.h for headers that
// only pass message handles around. Relies on py/qnconfig.h.
#pragma once
#include "py/qnconfig.h"

typedef struct compressed_string {
    uint8_t data;    // length of the expanded text, 0..255
    uint8_t tail[];  // the code bit stream, most significant bit first
} compressed_string_t;
typedef const compressed_string_t *qn_rom_error_text_t;

// Bytes needed to expand text, including the terminating NUL (at most 256).
static inline uint16_t decompress_length(qn_rom_error_text_t text) { return (uint16_t)(text->data + 1); }
// Expands text into buffer (at least decompress_length(text) bytes), NUL-terminated; returns buffer.
char *decompress(qn_rom_error_text_t text, char *buffer);

// The largest decompress_length of any message: a stack buffer of this size holds every message.
#define QN_ROM_TEXT_MAX_BUF (256)
