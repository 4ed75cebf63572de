// Growable byte strings on the collected heap (unscanned: text holds no pointers), or over a caller's
// fixed buffer, which never grows: what does not fit is cut off. Relies on py/misc.h.
#include "py/vstr.h"
#include <string.h>
#include "py/misc.h"

#define VSTR_GROW_MIN (16)

void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = (char *)m_malloc_without_collect(alloc);
    vstr->fixed_buf = false;
}

void vstr_init_len(vstr_t *vstr, size_t len) {
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn((vstr_t *)data, str, len);
}

void vstr_init_print(vstr_t *vstr, size_t alloc, qn_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new_obj(vstr_t);
    vstr_init(vstr, alloc);
    return vstr;
}

void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        vstr_clear(vstr);
        m_free(vstr);
    }
}

// Room for size more bytes; a fixed buffer reports how many of them fit.
static size_t ensure_extra(vstr_t *vstr, size_t size) {
    size_t room = vstr->alloc - vstr->len;
    if (size <= room) {
        return size;
    }
    if (vstr->fixed_buf) {
        return room;
    }
    if (size > SIZE_MAX / 4 - vstr->alloc) {
        m_malloc_fail(size);  // the doubled size would wrap around
    }
    size_t grow = size + (size < VSTR_GROW_MIN ? VSTR_GROW_MIN : size);
    if (grow < vstr->len) {
        grow = vstr->len;  // at least double, so that appending byte by byte stays linear
    }
    size_t new_alloc = vstr->alloc + grow;
    vstr->buf = (char *)m_realloc(vstr->buf, new_alloc);
    vstr->alloc = new_alloc;
    return size;
}

char *vstr_extend(vstr_t *vstr, size_t size) {
    if (ensure_extra(vstr, size) < size) {
        return nullptr;
    }
    return vstr->buf + vstr->len;
}

char *vstr_add_len(vstr_t *vstr, size_t len) {
    char *p = vstr_extend(vstr, len);
    if (p != nullptr) {
        vstr->len += len;
    }
    return p;
}

char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->len == vstr->alloc) {
        if (vstr->fixed_buf) {
            if (vstr->alloc == 0) {
                return nullptr;
            }
            vstr->len--;  // the terminator takes the last byte of a full fixed buffer
        } else {
            ensure_extra(vstr, 1);
        }
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte(vstr_t *vstr, byte v) {
    if (ensure_extra(vstr, 1) == 1) {
        vstr->buf[vstr->len++] = (char)v;
    }
}

static size_t utf8_encode(uint32_t c, char *out) {
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xc0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xe0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        out[2] = (char)(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = (char)(0xf0 | ((c >> 18) & 0x07));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
    out[3] = (char)(0x80 | (c & 0x3f));
    return 4;
}

void vstr_add_char(vstr_t *vstr, uint32_t chr) {
    char buf[4];
    size_t n = utf8_encode(chr, buf);
    // A character is added whole or not at all, so a cut fixed buffer still holds valid UTF-8.
    if (ensure_extra(vstr, n) == n) {
        memcpy(vstr->buf + vstr->len, buf, n);
        vstr->len += n;
    }
}

void vstr_add_str(vstr_t *vstr, const char *str) {
    vstr_add_strn(vstr, str, strlen(str));
}

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    len = ensure_extra(vstr, len);
    if (len) {
        memmove(vstr->buf + vstr->len, str, len);
        vstr->len += len;
    }
}

// Opens a gap of n bytes at byte_pos (clamped to the end); returns the gap or null when it does not fit.
static char *ins_blank_bytes(vstr_t *vstr, size_t byte_pos, size_t n) {
    if (byte_pos > vstr->len) {
        byte_pos = vstr->len;
    }
    if (ensure_extra(vstr, n) < n) {
        return nullptr;
    }
    memmove(vstr->buf + byte_pos + n, vstr->buf + byte_pos, vstr->len - byte_pos);
    vstr->len += n;
    return vstr->buf + byte_pos;
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b) {
    char *s = ins_blank_bytes(vstr, byte_pos, 1);
    if (s != nullptr) {
        *s = (char)b;
    }
}

void vstr_ins_char(vstr_t *vstr, size_t char_pos, uint32_t chr) {
    char buf[4];
    size_t n = utf8_encode(chr, buf);
    char *s = ins_blank_bytes(vstr, char_pos, n);
    if (s != nullptr) {
        memcpy(s, buf, n);
    }
}

void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr_cut_out_bytes(vstr, 0, bytes_to_cut);
}

void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr->len = bytes_to_cut > vstr->len ? 0 : vstr->len - bytes_to_cut;
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    if (bytes_to_cut > vstr->len - byte_pos) {
        bytes_to_cut = vstr->len - byte_pos;
    }
    memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}

void vstr_printf(vstr_t *vstr, const char *fmt, ...) {
    qn_print_t print = {vstr, vstr_print_strn};
    va_list ap;
    va_start(ap, fmt);
    qn_vprintf(&print, fmt, ap);
    va_end(ap);
}
