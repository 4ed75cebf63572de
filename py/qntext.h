// Message texts: every user-visible message is stored compressed in the image and expanded only when
// used. Relies on py/qnconfig.h; the records come from the build's generated genhdr/compressed_records.cpp.
//
// QN_COMPRESSED_ROM_TEXT("...") (short form QN_ERROR_TEXT) yields the message's handle as a constant
// expression: the address of the record the build made for exactly that text. The build collects the texts
// by scanning the sources for these markers, so the argument must be string literals written right there
// (concatenation and escapes are fine; a macro or variable is not). A text the build did not collect is a
// link error: an undefined reference to qn_rom_text<...>::record.
//
// No source depends on the set of texts, so editing one message recompiles only its own file and the
// records.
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

// A message text as a template argument (the bytes including the terminating NUL).
template <size_t N>
struct qn_text_literal {
    char chars[N];
    consteval qn_text_literal(const char (&s)[N]) {
        for (size_t i = 0; i < N; i++) {
            chars[i] = s[i];
        }
    }
};

// The compressed record of one text; the generated records file defines record for every collected text.
// Clang notes every use of a member defined in another file; here that is the design.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
template <qn_text_literal S>
struct qn_rom_text {
    static const compressed_string_t record;
};

#define QN_COMPRESSED_ROM_TEXT(s) (&qn_rom_text<qn_text_literal("" s)>::record)
#define QN_ERROR_TEXT(s) QN_COMPRESSED_ROM_TEXT(s)
