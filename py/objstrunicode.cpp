// UTF-8 text of str: character counts, offsets, indexing, slicing, iteration, ord and chr, every step bounded
// by the text's end whatever its bytes. Relies on py/objstr.h, py/objtuple.h (slice bounds), py/runtime.h.
#include <string.h>
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// UTF-8 marks every byte after the first of a character as 10xxxxxx. Most helpers below find
// character borders from this test alone, so they give bounded results for malformed bytes too.
static inline bool is_continuation(byte b) {
    return (b & 0xc0) == 0x80;
}

size_t qn_utf8_walked_bytes;

size_t qn_utf8_charlen(const byte *str, size_t len) {
    qn_utf8_walked_bytes += len;
    // Four bytes at a time: a continuation byte has bit 7 set and bit 6 clear, so after shifting each
    // byte's bit 6 onto its bit 7 the continuation bytes are the ones that keep bit 7; the multiply
    // adds the four flags into the top byte.
    size_t continuations = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4) {
        uint32_t w;
        memcpy(&w, str + i, sizeof(w));
        continuations += (((w & ~(w << 1) & 0x80808080u) >> 7) * 0x01010101u) >> 24;
    }
    for (; i < len; i++) {
        continuations += is_continuation(str[i]);
    }
    return len - continuations;
}

// Where the last walk over a heap string with non-ASCII text ended: loops that index or slice one string
// walk on from there instead of from its start. A collection forgets it (the string may die, and another
// take its place) when the string is not kept alive, and the string's text is checked too.
static struct {
    const qn_obj_str_t *str;
    const byte *data;
    size_t len;
    size_t n_chars;
    size_t char_index;
    size_t byte_offset;
} last_walk;

const void *qn_str_last_walk_string(void) {
    return last_walk.str;
}

void qn_str_forget_last_walk(void) {
    last_walk.str = nullptr;
}

static inline bool is_last_walk(const qn_obj_str_t *self, const byte *data, size_t len) {
    return last_walk.str == self && last_walk.data == data && last_walk.len == len;
}

size_t qn_obj_str_char_count(qn_obj_t self_in, const byte *data, size_t len) {
    if (qn_obj_is_qstr(self_in)) {
        return qn_utf8_charlen(data, len);  // names are short
    }
    qn_obj_str_t *self = (qn_obj_str_t *)QN_OBJ_TO_PTR(self_in);
    if (self->text_kind == QN_STR_TEXT_ASCII) {
        return len;
    }
    if (is_last_walk(self, data, len)) {
        return last_walk.n_chars;
    }
    size_t n = qn_utf8_charlen(data, len);
    if (self->text_kind == QN_STR_TEXT_UNKNOWN) {  // constant strings always know their kind
        self->text_kind = n == len ? QN_STR_TEXT_ASCII : QN_STR_TEXT_WIDE;
    }
    if (n != len) {
        last_walk = {self, data, len, n, 0, 0};
    }
    return n;
}

// The start of character i (< the character count) of a string's text, walking from where the last walk
// over the same string ended when that is nearer than the start.
static const byte *char_at(qn_obj_t self_in, const byte *data, size_t len, size_t i) {
    const qn_obj_str_t *self = (const qn_obj_str_t *)QN_OBJ_TO_PTR(self_in);
    if (qn_obj_is_qstr(self_in) || !is_last_walk(self, data, len)) {
        return qn_utf8_offset(data, len, i);
    }
    size_t ci = last_walk.char_index;
    const byte *p = data + last_walk.byte_offset;
    if (i >= ci) {
        p = qn_utf8_offset(p, (size_t)(data + len - p), i - ci);
    } else if (i >= ci / 2) {
        const byte *from = p;
        for (; ci > i; ci--) {
            do {
                p--;
            } while (p > data && is_continuation(*p));
        }
        qn_utf8_walked_bytes += (size_t)(from - p);
    } else {
        p = qn_utf8_offset(data, len, i);
    }
    last_walk.char_index = i;
    last_walk.byte_offset = (size_t)(p - data);
    return p;
}

const byte *qn_utf8_offset(const byte *str, size_t len, size_t char_index) {
    const byte *p = str, *end = str + len;
    while (p < end) {
        if (!is_continuation(*p)) {
            if (char_index == 0) {
                break;
            }
            char_index--;
        }
        p++;
    }
    qn_utf8_walked_bytes += (size_t)(p - str);
    return p;
}

// The caller guarantees p < end, since the byte at p is counted without a look at it.
size_t qn_utf8_char_bytes(const byte *p, const byte *end) {
    const byte *q = p + 1;
    while (q < end && is_continuation(*q)) {
        q++;
    }
    return (size_t)(q - p);
}

// Decodes without validating. The lead byte decides how many of its bits count, and at most three
// continuation bytes are folded in; a lone or stray byte stands for its own value. For c3 a9: 0xc3
// & 0x1f is 3, then (3 << 6) | 0x29 gives 0xe9.
uint32_t qn_utf8_get_char(const byte *p, const byte *end) {
    size_t n = qn_utf8_char_bytes(p, end);
    byte lead = *p;
    if (n == 1 || lead < 0xc0) {
        return lead;
    }
    uint32_t c = lead & (lead >= 0xf0 ? 0x07 : lead >= 0xe0 ? 0x0f : 0x1f);
    for (size_t i = 1; i < n && i < 4; i++) {
        c = (c << 6) | (p[i] & 0x3f);
    }
    return c;
}

// The strict counterpart of qn_utf8_char_bytes: returns the length of a well-formed character at
// p, or 0. Needs p < end.
size_t qn_utf8_valid_char_bytes(const byte *p, const byte *end) {
    byte b = *p;
    if (b < 0x80) {
        return 1;
    }
    size_t more;
    uint32_t c, min;
    if (b >= 0xc2 && b <= 0xdf) {
        more = 1, c = b & 0x1f, min = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
        more = 2, c = b & 0x0f, min = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
        more = 3, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // The character takes more + 1 bytes, so a remainder of just `more` bytes is already cut
    // short.
    if ((size_t)(end - p) <= more) {
        return 0;
    }
    for (size_t i = 1; i <= more; i++) {
        if (!is_continuation(p[i])) {
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3f);
    }
    // min catches overlong forms: e0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach. Surrogates and values above 0x10ffff are refused as well.
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return 0;
    }
    return more + 1;
}

bool qn_utf8_check(const byte *str, size_t len) {
    const byte *p = str, *end = str + len;
    while (p < end) {
        size_t n = qn_utf8_valid_char_bytes(p, end);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

qn_obj_t qn_str_ord(qn_obj_t o) {
    size_t len;
    const byte *data = qn_obj_str_self_data(o, &len);
    if (qn_obj_is_str(o)) {
        // The length test comes first because qn_utf8_char_bytes must not be given an empty range.
        if (len != 0 && qn_utf8_char_bytes(data, data + len) == len) {
            return QN_OBJ_NEW_SMALL_INT(qn_utf8_get_char(data, data + len));
        }
        // For str the error message reports characters, for the other types bytes.
        len = qn_utf8_charlen(data, len);
    } else if (len == 1) {
        return QN_OBJ_NEW_SMALL_INT(data[0]);
    }
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("ord() expected a character, but string of length %d found"),
                      (int)len);
}

qn_obj_t qn_str_chr(qn_int_t code_point) {
    if (code_point < 0 || code_point > 0x10ffff) {
        qn_raise_ValueError(QN_ERROR_TEXT("char not in range(0x110000)"));
    }
    // Four bytes hold the longest encoding, that of 0x10ffff.
    char buf[4];
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, sizeof(buf), buf);
    vstr_add_char(&vstr, (uint32_t)code_point);
    return QN_OBJ_NEW_QSTR(qstr_from_strn(buf, vstr.len));
}

// ---- indexing and slicing ----

// The one-character ASCII strings, in constant data: indexing and iterating over text makes them without
// allocating or looking anything up.
static constexpr struct ascii_chars_t {
    byte text[128][2];
    qn_obj_str_t str[128];
    constexpr ascii_chars_t() : text(), str() {
        for (unsigned c = 0; c < 128; c++) {
            text[c][0] = (byte)c;
            size_t hash = ((size_t)5381 * 33) ^ c;  // the interned-string hash of the one byte
            str[c] = {{&qn_type_str}, hash, QN_STR_TEXT_ASCII, 1, text[c]};
        }
    }
} ascii_chars;

qn_obj_t qn_str_ascii_char(byte c) {
    return QN_OBJ_FROM_PTR(&ascii_chars.str[c & 0x7f]);
}

static qn_obj_t one_char(const byte *p, const byte *end) {
    if (*p < 0x80) {
        return qn_str_ascii_char(*p);
    }
    return qn_obj_new_str((const char *)p, qn_utf8_char_bytes(p, end));
}

qn_obj_t qn_obj_str_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    if (value != QN_MARK_OBJ) {
        return QN_NULL_OBJ;  // immutable: the caller reports the missing item assignment
    }
    GET_STR_DATA_LEN(self_in, data, len);
    const byte *end = data + len;
    size_t n_chars = qn_obj_str_char_count(self_in, data, len);
    bool ascii = n_chars == len;
    if (qn_obj_is_type(index, &qn_type_slice)) {
        qn_seq_slice_t s;
        qn_seq_slice_indices(index, n_chars, &s);
        if (s.count == 0) {
            return QN_OBJ_NEW_QSTR(QN_QSTR_);
        }
        if (s.step == 1) {
            const byte *start = ascii ? data + s.start : char_at(self_in, data, len, (size_t)s.start);
            const byte *stop = ascii ? data + s.start + s.count : qn_utf8_offset(start, (size_t)(end - start), s.count);
            return qn_obj_new_str((const char *)start, (size_t)(stop - start));
        }
        vstr_t vstr;
        vstr_init(&vstr, s.count);
        for (size_t i = 0; i < s.count; i++) {
            size_t ci = (size_t)(s.start + (qn_int_t)i * s.step);
            const byte *p = ascii ? data + ci : qn_utf8_offset(data, len, ci);
            vstr_add_strn(&vstr, (const char *)p, qn_utf8_char_bytes(p, end));
        }
        return qn_obj_new_str_from_vstr(&vstr);
    }
    size_t i = qn_get_index(&qn_type_str, n_chars, index, false);
    const byte *p = ascii ? data + i : char_at(self_in, data, len, i);
    return one_char(p, end);
}

// ---- iteration: {type, str, byte position} in the caller's buffer ----

typedef struct _str_it_t {
    qn_obj_base_t base;
    qn_obj_t str;
    // A byte offset, not a character index, so a step costs the same anywhere in the text.
    size_t pos;
} str_it_t;

static qn_obj_t str_it_iternext(qn_obj_t self_in) {
    str_it_t *self = (str_it_t *)QN_OBJ_TO_PTR(self_in);
    GET_STR_DATA_LEN(self->str, data, len);
    if (self->pos >= len) {
        return QN_NULL_OBJ;
    }
    const byte *p = data + self->pos;
    self->pos += qn_utf8_char_bytes(p, data + len);
    return one_char(p, data + len);
}

QN_DEFINE_CONST_OBJ_TYPE_STATIC(qn_type_str_it, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter, str_it_iternext);

qn_obj_t qn_obj_str_getiter(qn_obj_t o, qn_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(str_it_t) <= sizeof(qn_obj_iter_buf_t), "the iterator fits the caller's buffer");
    str_it_t *it = iter_buf != nullptr ? (str_it_t *)iter_buf : qn_obj_malloc(str_it_t, &qn_type_str_it);
    // A caller's buffer arrives without a type, so the header is set here for both kinds of
    // storage.
    it->base.type = &qn_type_str_it;
    it->str = o;
    it->pos = 0;
    return QN_OBJ_FROM_PTR(it);
}
