// Message texts: every user-visible message is stored compressed in the image and expanded only when
// used. Relies on compressed_string.h and the build's generated table genhdr/compressed_texts.h.
//
// QN_COMPRESSED_ROM_TEXT("...") (short form QN_ERROR_TEXT) yields the message's handle as a constant
// expression. The build collects the texts by scanning the firmware sources for these markers, so the
// argument must be string literals written right there (concatenation and escapes are fine; a macro or
// variable is not). A text the build did not collect is a compile error in qn_rom_text_lookup.
#pragma once
#include "supervisor/shared/translate/compressed_string.h"

typedef struct _qn_rom_text_entry_t {
    const char *text;
    uint16_t len;
    qn_rom_error_text_t handle;
} qn_rom_text_entry_t;

#include "genhdr/compressed_texts.h"

// Named so that it explains the compile error a missing text produces.
void qn_error_text_was_not_collected_by_the_build(void);

template <size_t N>
consteval qn_rom_error_text_t qn_rom_text_lookup(const char (&s)[N]) {
    const size_t len = N - 1;
    size_t lo = 0, hi = qn_rom_texts_count;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const qn_rom_text_entry_t &e = qn_rom_texts[mid];
        int cmp = 0;
        for (size_t i = 0; i < len && i < e.len && cmp == 0; i++) {
            cmp = (int)(unsigned char)s[i] - (int)(unsigned char)e.text[i];
        }
        if (cmp == 0) {
            cmp = len < e.len ? -1 : len > e.len ? 1 : 0;
        }
        if (cmp == 0) {
            return e.handle;
        }
        if (cmp < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    qn_error_text_was_not_collected_by_the_build();
    return nullptr;
}

#define QN_COMPRESSED_ROM_TEXT(s) (qn_rom_text_lookup("" s))
#define QN_ERROR_TEXT(s) QN_COMPRESSED_ROM_TEXT(s)

// Prints a message on the console (through the interpreter's standard output, format "%S").
void serial_write_compressed(qn_rom_error_text_t text);
