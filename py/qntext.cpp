// Expansion of compressed message texts: canonical Huffman codes chosen by the class of the previous
// byte, dictionary words and interned-string escapes. Relies on the generated genhdr/compressed_tables.h
// and on the constant interned-string pools (py/qstr.h); never allocates.
#include "py/qntext.h"
#include <string.h>
#include "py/qstr.h"
#include "genhdr/compressed_tables.h"

#define MAX_CODE_LEN (13)
#define QSTR_ESCAPE (1)
#define QSTR_ESCAPE_BITS (11)

typedef struct {
    const uint8_t *p;
    uint8_t mask;
} bit_reader_t;

static inline unsigned next_bit(bit_reader_t *r) {
    unsigned b = (*r->p & r->mask) != 0;
    r->mask >>= 1;
    if (r->mask == 0) {
        r->mask = 0x80;
        r->p++;
    }
    return b;
}

static unsigned table_for(const char *out, const char *start) {
    if (out == start) {
        return class_map[0];
    }
    uint8_t b = (uint8_t)out[-1];
    unsigned cls;
    if (b == ' ') {
        cls = 0;
    } else if (b >= 'a' && b <= 'z') {
        cls = 1;
    } else if (b >= 'A' && b <= 'Z') {
        cls = 2;
    } else if (b >= '0' && b <= '9') {
        cls = 3;
    } else if (b == '%') {
        cls = 5;
    } else if (b < 0x80) {
        cls = 4;
    } else {
        cls = 6;
    }
    return class_map[cls];
}

static char *put_code_point(char *out, unsigned c) {
    if (c < 0x80) {
        *out++ = (char)c;
    } else {
        // Symbols are single bytes, so code points stop at 0xff: two UTF-8 bytes.
        *out++ = (char)(0xc0 | (c >> 6));
        *out++ = (char)(0x80 | (c & 0x3f));
    }
    return out;
}

// A symbol of 128 or more names a dictionary word; anything else is a character.
static char *put_utf8(char *out, unsigned s) {
    if (s < 128 || s - 128 >= TRANSLATION_WORD_COUNT) {
        return put_code_point(out, s);
    }
    unsigned n = s - 128;
    const uint8_t *pos = words;
    unsigned len = 2;
    for (unsigned k = 0; n >= wlencount[k]; k++) {
        n -= wlencount[k];
        pos += wlencount[k] * len;
        len++;
    }
    pos += n * len;
    for (unsigned i = 0; i < len; i++) {
        out = put_utf8(out, pos[i]);
    }
    return out;
}

char *decompress(qn_rom_error_text_t text, char *buffer) {
    bit_reader_t r = {text->tail, 0x80};
    char *out = buffer;
    char *end = buffer + text->data;
    while (out < end) {
        unsigned t = table_for(out, buffer);
        const uint8_t *counts = &lengths[t * MAX_CODE_LEN];
        int code = 0, i = 0, bound = counts[0], seen = counts[0];
        for (;;) {
            code = 2 * code + (int)next_bit(&r);
            i++;
            if (code < bound) {
                break;
            }
            bound = 2 * bound + counts[i];
            seen += counts[i];
        }
        unsigned sym = values[values_offset[t] + seen - bound + code];
        if (sym == QSTR_ESCAPE) {
            qstr q = 0;
            for (int k = 0; k < QSTR_ESCAPE_BITS; k++) {
                q = 2 * q + next_bit(&r);
            }
            size_t len;
            const byte *data = qstr_data(q, &len);
            memcpy(out, data, len);
            out += len;
        } else {
            out = put_utf8(out, sym);
        }
    }
    *out = '\0';
    return buffer;
}
