// The settings reader: finds one key, decodes its value (basic strings with escapes, bare values) and
// converts it for the typed getters. Relies on settings_source.h, py/parsenum.h, nlr and the message texts.
#include "supervisor/shared/settings.h"

#include <math.h>
#include <string.h>

#include "py/nlr.h"
#include "py/parsenum.h"
#include "py/qnprint.h"
#include "py/stream.h"
#include "supervisor/shared/settings_source.h"
#include "supervisor/shared/translate/translate.h"

static_assert(sizeof(qn_int_t) == 4, "settings_get_int gives a 32-bit integer");

static settings_opener_t opener = settings_open_file;
static const qn_print_t *report_print = nullptr;

void settings_set_opener(settings_opener_t new_opener) {
    opener = new_opener != nullptr ? new_opener : settings_open_file;
}

void settings_set_report_print(const qn_print_t *print) {
    report_print = print;
}

// ---------------------------------------------------------------------------------------------------
// Bytes of the text, one read each; the reader is closed at the end, on a failed read and at a zero byte.
// A failed read is remembered: the lookup then fails as a whole, so a value cut short by a bad sector
// never passes for the value.

typedef struct {
    settings_source_t *src;
    bool open;
    bool failed;
} byte_reader_t;

static void reader_close(byte_reader_t *r) {
    if (r->open) {
        r->open = false;
        r->src->close(r->src);
    }
}

static byte next_byte(byte_reader_t *r) {
    byte b = 0;
    if (!r->open) {
        return 0;
    }
    int n = r->src->read(r->src, &b, 1);
    if (n != 1 || b == 0) {
        r->failed = n < 0;
        reader_close(r);
        return 0;
    }
    return b;
}

// White space other than the line feed, which ends a line.
static bool is_blank(byte c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

static byte skip_blanks(byte_reader_t *r) {
    byte c;
    do {
        c = next_byte(r);
    } while (is_blank(c));
    return c;
}

static void skip_line(byte_reader_t *r) {
    byte c;
    do {
        c = next_byte(r);
    } while (c != '\n' && c != 0);
}

// ---------------------------------------------------------------------------------------------------
// Where a value goes: a vstr, or a caller's fixed buffer that stores what fits and counts everything, so
// that the final length tells how much room the value needs.

typedef struct {
    vstr_t *vstr;  // null for the fixed buffer
    char *buf;
    size_t cap;
    size_t len;
    bool nul;  // a \u0000 was added: no terminated text can carry the value
} value_sink_t;

static void sink_add(value_sink_t *s, const byte *p, size_t n) {
    if (s->vstr != nullptr) {
        vstr_add_strn(s->vstr, (const char *)p, n);
        return;
    }
    if (n <= s->cap && s->len <= s->cap - n) {
        memcpy(s->buf + s->len, p, n);
    }
    s->len = s->len <= SIZE_MAX - n ? s->len + n : SIZE_MAX;
}

static void sink_add_byte(value_sink_t *s, byte b) {
    sink_add(s, &b, 1);
}

static void sink_drop_tail(value_sink_t *s, size_t n) {
    if (s->vstr != nullptr) {
        vstr_cut_tail_bytes(s->vstr, n);
    } else {
        s->len -= n < s->len ? n : s->len;
    }
}

static int hex_value(byte c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c |= 0x20;
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

static void sink_add_utf8(value_sink_t *s, uint32_t cp) {
    s->nul |= cp == 0;
    byte out[4];
    size_t n;
    if (cp < 0x80) {
        out[0] = (byte)cp;
        n = 1;
    } else if (cp < 0x800) {
        out[0] = (byte)(0xc0 | (cp >> 6));
        out[1] = (byte)(0x80 | (cp & 0x3f));
        n = 2;
    } else if (cp < 0x10000) {
        out[0] = (byte)(0xe0 | (cp >> 12));
        out[1] = (byte)(0x80 | ((cp >> 6) & 0x3f));
        out[2] = (byte)(0x80 | (cp & 0x3f));
        n = 3;
    } else {
        out[0] = (byte)(0xf0 | (cp >> 18));
        out[1] = (byte)(0x80 | ((cp >> 12) & 0x3f));
        out[2] = (byte)(0x80 | ((cp >> 6) & 0x3f));
        out[3] = (byte)(0x80 | (cp & 0x3f));
        n = 4;
    }
    sink_add(s, out, n);  // whole or not at all: a cut buffer never ends inside a character
}

// The body of a basic string after its opening quote, then what may follow the closing quote.
static settings_err_t read_basic_string(byte_reader_t *r, value_sink_t *s) {
    for (;;) {
        byte c = next_byte(r);
        if (c == 0 || c == '\n') {
            return SETTINGS_ERR_BAD_VALUE;  // unterminated
        }
        if (c == '"') {
            c = skip_blanks(r);
            if (c == '\n' || c == 0) {
                return SETTINGS_OK;
            }
            if (c == '#') {
                skip_line(r);
                return SETTINGS_OK;
            }
            return SETTINGS_ERR_BAD_VALUE;
        }
        if (c != '\\') {
            sink_add_byte(s, c);
            continue;
        }
        c = next_byte(r);
        switch (c) {
            case 0:
            case '\n':
                return SETTINGS_ERR_BAD_VALUE;
            case 'b': sink_add_byte(s, 0x08); break;
            case 't': sink_add_byte(s, 0x09); break;
            case 'n': sink_add_byte(s, 0x0a); break;
            case 'v': sink_add_byte(s, 0x0b); break;
            case 'f': sink_add_byte(s, 0x0c); break;
            case 'r': sink_add_byte(s, 0x0d); break;
            case 'u':
            case 'U': {
                // Exactly 4 or 8 hex digits; no sign, prefix or blank may stand in for one.
                int digits = c == 'u' ? 4 : 8;
                uint32_t cp = 0;
                for (int i = 0; i < digits; i++) {
                    int d = hex_value(next_byte(r));
                    if (d < 0) {
                        return SETTINGS_ERR_BAD_VALUE;
                    }
                    cp = (cp << 4) | (uint32_t)d;
                }
                if (cp >= 0x110000) {
                    return SETTINGS_ERR_UNICODE;
                }
                sink_add_utf8(s, cp);
                break;
            }
            default:
                sink_add_byte(s, c);  // \\, \" and any other character stand for themselves
                break;
        }
    }
}

// A bare value from c to the end of the line or a comment, without its trailing blanks.
static settings_err_t read_bare_value(byte_reader_t *r, byte c, value_sink_t *s) {
    if (c == 0 || c == '\n') {
        return SETTINGS_ERR_BAD_VALUE;
    }
    size_t trailing = 0;
    for (;; c = next_byte(r)) {
        if (c == '\n' || c == 0) {
            break;
        }
        if (c == '#') {
            skip_line(r);
            break;
        }
        sink_add_byte(s, c);
        trailing = (c == ' ' || c == '\t' || c == '\r') ? trailing + 1 : 0;
    }
    sink_drop_tail(s, trailing);
    return SETTINGS_OK;
}

// Finds key = at the start of a line before the first table header and reads its value.
static settings_err_t scan(byte_reader_t *r, const char *key, value_sink_t *s, bool *quoted) {
    while (r->open) {
        byte c = skip_blanks(r);
        if (c == '[' || c == 0) {
            break;  // a table header: the keys after it belong to tables
        }
        const char *k = key;
        while (*k != '\0' && c == (byte)*k) {
            c = next_byte(r);
            k++;
        }
        if (*k == '\0') {
            if (is_blank(c)) {
                c = skip_blanks(r);
            }
            if (c == '=') {
                c = skip_blanks(r);
                *quoted = c == '"';
                return *quoted ? read_basic_string(r, s) : read_bare_value(r, c, s);
            }
        }
        if (c != '\n') {
            skip_line(r);
        }
    }
    return SETTINGS_ERR_NOT_FOUND;
}

// A scan into a growable vstr, which may raise MemoryError: the text is closed before the raise goes on.
static settings_err_t scan_guarded(byte_reader_t *r, const char *key, value_sink_t *s, bool *quoted) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        reader_close(r);
        nlr_jump(nlr.ret_val);
    }
    settings_err_t result = scan(r, key, s, quoted);
    nlr_pop();
    return result;
}

// One lookup into s; every way out closes the text.
static settings_err_t lookup(const char *key, value_sink_t *s, bool *quoted) {
    bool quoted_local = false;
    if (quoted == nullptr) {
        quoted = &quoted_local;
    }
    *quoted = false;
    settings_file_source_t storage;
    settings_source_t *src = opener(&storage);
    if (src == nullptr) {
        return SETTINGS_ERR_OPEN;
    }
    byte_reader_t r = {src, true, false};
    bool growable = s->vstr != nullptr && !s->vstr->fixed_buf;
    settings_err_t result = growable ? scan_guarded(&r, key, s, quoted) : scan(&r, key, s, quoted);
    reader_close(&r);
    return r.failed ? SETTINGS_ERR_OPEN : result;
}

settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    value_sink_t s = {vstr, nullptr, 0, 0, false};
    return lookup(key, &s, quoted);
}

settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    return settings_get_vstr(key, vstr, nullptr);
}

// Two passes: the first only measures and checks the value, so a value that fails or does not fit never
// touches buf; the second stores it. A value holding a NUL is refused: the terminated text would lose
// everything after it.
static settings_err_t get_fixed(const char *key, char *buf, size_t len, bool *quoted, bool quoted_only) {
    bool q = false;
    value_sink_t measure = {nullptr, nullptr, 0, 0, false};
    settings_err_t err = lookup(key, &measure, &q);
    if (err != SETTINGS_OK) {
        return err;
    }
    if (measure.nul) {
        return SETTINGS_ERR_BAD_VALUE;  // a NUL inside would silently cut the text short
    }
    if (measure.len >= len) {
        return SETTINGS_ERR_LENGTH;
    }
    if (quoted_only && !q) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    value_sink_t store = {nullptr, buf, len - 1, 0, false};
    bool q2 = false;
    err = lookup(key, &store, &q2);
    if (err == SETTINGS_OK && (store.len != measure.len || q2 != q)) {
        err = SETTINGS_ERR_BAD_VALUE;  // the file changed between the passes
    }
    // Whatever the second pass stored stays terminated inside the buffer.
    buf[store.len < len - 1 ? store.len : len - 1] = '\0';
    if (quoted != nullptr) {
        *quoted = q;
    }
    return err;
}

settings_err_t settings_get_buf_terminated(const char *key, char *buf, size_t len, bool *quoted) {
    return get_fixed(key, buf, len, quoted, false);
}

// ---------------------------------------------------------------------------------------------------
// Conversions of bare values.

// An integer with the base taken from its prefix (0x hex, a leading 0 octal), one sign, white space
// after it; false for anything else and for magnitudes beyond 64 bits.
static bool parse_int(const char *str, size_t n, int64_t *out) {
    size_t i = 0;
    bool neg = false;
    if (i < n && (str[i] == '+' || str[i] == '-')) {
        neg = str[i++] == '-';
    }
    unsigned base = 10;
    if (i < n && str[i] == '0') {
        if (i + 1 < n && (str[i + 1] | 0x20) == 'x') {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    uint64_t v = 0;
    bool any = false;
    for (; i < n; i++) {
        int d = hex_value((byte)str[i]);
        if (d < 0 || (unsigned)d >= base) {
            break;
        }
        if (v > (UINT64_MAX - (unsigned)d) / base) {
            return false;
        }
        v = v * base + (unsigned)d;
        any = true;
    }
    while (i < n && (is_blank((byte)str[i]) || str[i] == '\n')) {
        i++;
    }
    if (!any || i != n || v > (uint64_t)INT64_MAX + (neg ? 1 : 0)) {
        return false;
    }
    *out = neg ? (int64_t)(0 - v) : (int64_t)v;
    return true;
}

static bool parse_float(const char *str, size_t n, qn_float_t *out) {
    size_t i = 0;
    bool neg = false;
    if (i < n && (str[i] == '+' || str[i] == '-')) {
        neg = str[i++] == '-';
    }
    qn_float_t f;
    if (n - i >= 3 && (memcmp(str + i, "inf", 3) == 0 || memcmp(str + i, "nan", 3) == 0)) {
        if (n - i != 3) {
            return false;
        }
        f = str[i] == 'i' ? INFINITY : NAN;
    } else {
        const char *p = str + i;
        if (!qn_parse_num_decimal_digits(&p, str + n, &f) || p != str + n) {
            return false;
        }
    }
    *out = neg ? -f : f;  // flips the sign bit, NaN included
    return true;
}

// Fixed-buffer sizes of the conversions: 15 bytes of integer or boolean text, 47 of float text.
#define INT_TEXT_BUF (16)
#define FLOAT_TEXT_BUF (48)

static settings_err_t get_bare(const char *key, char *buf, size_t len, size_t *text_len) {
    bool quoted;
    settings_err_t err = get_fixed(key, buf, len, &quoted, false);
    if (err == SETTINGS_OK && quoted) {
        err = SETTINGS_ERR_BAD_VALUE;
    }
    *text_len = err == SETTINGS_OK ? strlen(buf) : 0;
    return err;
}

// ---------------------------------------------------------------------------------------------------
// The supervisor's getters.

void settings_print_error(const qn_print_t *print, const char *key, settings_err_t err) {
    qn_rom_error_text_t reason;
    switch (err) {
        case SETTINGS_OK:
        case SETTINGS_ERR_OPEN:
        case SETTINGS_ERR_NOT_FOUND:
            return;  // a missing file or key is no error for the caller
        case SETTINGS_ERR_UNICODE:
            reason = QN_ERROR_TEXT("Invalid unicode escape");
            break;
        case SETTINGS_ERR_BAD_VALUE:
            reason = QN_ERROR_TEXT("Invalid format");
            break;
        default:
            reason = QN_ERROR_TEXT("Internal error");
            break;
    }
    qn_cprintf(print, QN_ERROR_TEXT("An error occurred while retrieving '%s':\r\n"), key);
    qn_printf(print, "%S\n", reason);
}

static settings_err_t reported(const char *key, settings_err_t err) {
    settings_print_error(report_print != nullptr ? report_print : &qn_plat_print, key, err);
    return err;
}

settings_err_t settings_get_str(const char *key, char *buf, size_t len) {
    return reported(key, get_fixed(key, buf, len, nullptr, true));
}

settings_err_t settings_get_int(const char *key, qn_int_t *value) {
    char buf[INT_TEXT_BUF];
    size_t n;
    settings_err_t err = get_bare(key, buf, sizeof buf, &n);
    if (err == SETTINGS_OK) {
        int64_t v;
        if (parse_int(buf, n, &v) && v >= INT32_MIN && v <= INT32_MAX) {
            *value = (qn_int_t)v;
        } else {
            err = SETTINGS_ERR_BAD_VALUE;
        }
    }
    return reported(key, err);
}

settings_err_t settings_get_float(const char *key, qn_float_t *value) {
    char buf[FLOAT_TEXT_BUF];
    size_t n;
    settings_err_t err = get_bare(key, buf, sizeof buf, &n);
    if (err == SETTINGS_OK) {
        qn_float_t f;
        if (parse_float(buf, n, &f)) {
            *value = f;
        } else {
            err = SETTINGS_ERR_BAD_VALUE;
        }
    }
    return reported(key, err);
}

size_t settings_get_size(const char *key, size_t default_size, size_t min_size) {
    qn_int_t v = 0;
    if (settings_get_int(key, &v) == SETTINGS_OK && v > 0 && (size_t)v >= min_size) {
        return (size_t)v;
    }
    return default_size;
}

uint32_t settings_delay_ms_from_seconds(qn_float_t seconds, uint32_t default_ms) {
    if (isnan(seconds) || seconds < 0.0f) {
        return default_ms;
    }
    // In double, where a float times 1000 is exact; rounded, so that 0.7 (0.69999998 as a float) is
    // 700 ms and not 699.
    double ms = (double)seconds * 1000.0;
    if (ms > 4294967295.0) {
        return default_ms;
    }
    return (uint32_t)(ms + 0.5);
}

uint32_t settings_get_safe_mode_delay_ms(void) {
    qn_float_t seconds = 1.0f;
    settings_get_float(SETTINGS_KEY_SAFE_MODE_DELAY, &seconds);
    return settings_delay_ms_from_seconds(seconds, SETTINGS_SAFE_MODE_DELAY_MS_DEFAULT);
}

// ---------------------------------------------------------------------------------------------------
// Python objects.

settings_err_t settings_get_obj(const char *key, qn_obj_t *obj) {
    vstr_t vstr;
    vstr_init(&vstr, 32);
    bool quoted;
    settings_err_t err = settings_get_vstr(key, &vstr, &quoted);
    if (err != SETTINGS_OK) {
        vstr_clear(&vstr);
        return err;
    }
    const char *text = vstr.buf;
    size_t n = vstr.len;
    int64_t i;
    qn_float_t f;
    if (!qn_utf8_is_valid((const byte *)text, n)) {
        err = SETTINGS_ERR_BAD_VALUE;  // no str may hold it, and no number is spelled with it
    } else if (quoted) {
        *obj = qn_obj_new_str(text, n);
    } else if (n < INT_TEXT_BUF && ((n == 4 && memcmp(text, "true", 4) == 0) ||
                                    (n == 5 && memcmp(text, "false", 5) == 0))) {
        *obj = qn_obj_new_bool(n == 4);
    } else if (n < INT_TEXT_BUF && parse_int(text, n, &i)) {
        *obj = qn_obj_new_int_from_ll(i);
    } else if (n < FLOAT_TEXT_BUF && parse_float(text, n, &f)) {
        *obj = qn_obj_new_float(f);
    } else {
        err = SETTINGS_ERR_BAD_VALUE;
    }
    vstr_clear(&vstr);
    return err;
}
