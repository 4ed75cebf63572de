// Message texts: every user-visible message is stored compressed and expanded only when used.
// QN_COMPRESSED_ROM_TEXT("...") (short form QN_ERROR_TEXT) marks a message in the sources and yields its handle.
#pragma once
#include "py/qnconfig.h"

typedef struct compressed_string {
    uint8_t data;  // length of the expanded text
    uint8_t tail[];
} compressed_string_t;
typedef const compressed_string_t *qn_rom_error_text_t;

// Until the build's compressed tables are in place a handle points at the plain NUL-terminated text.
#define QN_COMPRESSED_ROM_TEXT(s) ((qn_rom_error_text_t)(const void *)("" s))
#define QN_ERROR_TEXT(s) QN_COMPRESSED_ROM_TEXT(s)

uint16_t decompress_length(qn_rom_error_text_t text);  // bytes needed including the NUL
char *decompress(qn_rom_error_text_t text, char *buffer);
