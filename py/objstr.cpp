// str and bytes in their minimal form: construction, printing (plain, quoted, JSON), equality and
// ordering, hashing, length, concatenation, containment and indexing. Relies on py/objstr.h,
// py/runtime.h, the interned strings of py/qstr.h and py/vstr.h.
#include <string.h>
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"

size_t qn_utf8_charlen(const byte *str, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        n += (str[i] & 0xc0) != 0x80;
    }
    return n;
}

// A heap string object over a NUL-terminated copy of the bytes; the hash is computed now.
qn_obj_t qn_obj_new_str_copy(const qn_obj_type_t *type, const byte *data, size_t len) {
    qn_obj_str_t *o = qn_obj_malloc(qn_obj_str_t, type);
    byte *copy = (byte *)m_malloc_helper(len + 1, M_FLAG_RAISE);
    if (len != 0) {
        memcpy(copy, data, len);
    }
    copy[len] = 0;
    o->len = len;
    o->data = copy;
    o->hash = qstr_compute_hash(copy, len);
    return QN_OBJ_FROM_PTR(o);
}

qn_obj_t qn_obj_new_str(const char *data, size_t len) {
    qstr q = qstr_find_strn(data, len);
    if (q != 0) {
        return QN_OBJ_NEW_QSTR(q);
    }
    return qn_obj_new_str_copy(&qn_type_str, (const byte *)data, len);
}

qn_obj_t qn_obj_new_str_from_cstr(const char *str) {
    return qn_obj_new_str(str, strlen(str));
}

qn_obj_t qn_obj_new_bytes(const byte *data, size_t len) {
    return qn_obj_new_str_copy(&qn_type_bytes, data, len);
}

const char *qn_obj_str_get_data(qn_obj_t self_in, size_t *len) {
    if (qn_obj_is_qstr(self_in)) {
        return (const char *)qstr_data(QN_OBJ_QSTR_VALUE(self_in), len);
    }
    const qn_obj_str_t *self = (const qn_obj_str_t *)QN_OBJ_TO_PTR(self_in);
    *len = self->len;
    // A string whose text could not be allocated (an exception message under memory pressure) has none.
    return self->data != nullptr ? (const char *)self->data : "";
}

const char *qn_obj_str_get_str(qn_obj_t self_in) {
    size_t len;
    return qn_obj_str_get_data(self_in, &len);
}

qstr qn_obj_str_get_qstr(qn_obj_t self_in) {
    if (qn_obj_is_qstr(self_in)) {
        return QN_OBJ_QSTR_VALUE(self_in);
    }
    GET_STR_DATA_LEN(self_in, data, len);
    return qstr_from_strn((const char *)data, len);
}

size_t qn_obj_str_get_hash(qn_obj_t self_in) {
    if (qn_obj_is_qstr(self_in)) {
        return qstr_hash(QN_OBJ_QSTR_VALUE(self_in));
    }
    qn_obj_str_t *self = (qn_obj_str_t *)QN_OBJ_TO_PTR(self_in);
    if (self->hash == 0) {
        size_t len;
        const byte *data = (const byte *)qn_obj_str_get_data(self_in, &len);
        self->hash = qstr_compute_hash(data, len);
    }
    return self->hash;
}

bool qn_obj_str_equal(qn_obj_t s1, qn_obj_t s2) {
    if (qn_obj_is_qstr(s1) && qn_obj_is_qstr(s2)) {
        return s1 == s2;  // interning makes equal texts the same number
    }
    if (qn_obj_str_get_hash(s1) != qn_obj_str_get_hash(s2)) {
        return false;
    }
    GET_STR_DATA_LEN(s1, d1, l1);
    GET_STR_DATA_LEN(s2, d2, l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

void qn_str_print_quoted(const qn_print_t *print, const byte *str_data, size_t str_len, bool is_bytes) {
    // Single quotes unless the text holds one and no double quote.
    bool has_single = memchr(str_data, '\'', str_len) != nullptr;
    bool has_double = memchr(str_data, '"', str_len) != nullptr;
    char quote = has_single && !has_double ? '"' : '\'';
    qn_printf(print, "%c", quote);
    for (size_t i = 0; i < str_len; i++) {
        byte c = str_data[i];
        if (c == (byte)quote || c == '\\') {
            qn_printf(print, "\\%c", c);
        } else if (c == '\n') {
            qn_print_str(print, "\\n");
        } else if (c == '\r') {
            qn_print_str(print, "\\r");
        } else if (c == '\t') {
            qn_print_str(print, "\\t");
        } else if (c < 0x20 || c == 0x7f || (is_bytes && c >= 0x80)) {
            qn_printf(print, "\\x%02x", c);
        } else {
            print->print_strn(print->data, (const char *)&str_data[i], 1);
        }
    }
    qn_printf(print, "%c", quote);
}

static void str_print_json(const qn_print_t *print, const byte *str_data, size_t str_len) {
    qn_print_str(print, "\"");
    for (size_t i = 0; i < str_len; i++) {
        byte c = str_data[i];
        if (c == '"' || c == '\\') {
            qn_printf(print, "\\%c", c);
        } else if (c == '\n') {
            qn_print_str(print, "\\n");
        } else if (c == '\r') {
            qn_print_str(print, "\\r");
        } else if (c == '\t') {
            qn_print_str(print, "\\t");
        } else if (c < 0x20) {
            qn_printf(print, "\\u%04x", c);
        } else {
            print->print_strn(print->data, (const char *)&str_data[i], 1);
        }
    }
    qn_print_str(print, "\"");
}

static void str_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    GET_STR_DATA_LEN(self_in, data, len);
    if (kind == PRINT_JSON) {
        str_print_json(print, data, len);
    } else if (kind == PRINT_REPR) {
        qn_str_print_quoted(print, data, len, false);
    } else {
        print->print_strn(print->data, (const char *)data, len);
    }
}

static void bytes_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    GET_STR_DATA_LEN(self_in, data, len);
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, (const char *)data, len);
        return;
    }
    qn_print_str(print, "b");
    qn_str_print_quoted(print, data, len, true);
}

static qn_obj_t str_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return QN_OBJ_NEW_QSTR(QN_QSTR_);
    }
    if (n_args == 1 && qn_obj_is_str(args[0])) {
        return args[0];
    }
    if (n_args > 1 && qn_obj_is_type(args[0], &qn_type_bytes)) {
        // str(b, encoding[, errors]): bytes are taken as UTF-8.
        GET_STR_DATA_LEN(args[0], data, len);
        return qn_obj_new_str((const char *)data, len);
    }
    vstr_t vstr;
    qn_print_t print;
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, args[0], PRINT_STR);
    qn_obj_t result = qn_obj_new_str(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}

static qn_obj_t bytes_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return qn_obj_new_bytes(nullptr, 0);
    }
    if (qn_obj_is_str(args[0])) {
        if (n_args < 2) {
            qn_raise_TypeError(QN_ERROR_TEXT("string argument without an encoding"));
        }
        GET_STR_DATA_LEN(args[0], data, len);
        return qn_obj_new_bytes(data, len);
    }
    qn_int_t count;
    if (qn_obj_get_int_maybe(args[0], &count)) {
        if (count < 0) {
            qn_raise_ValueError(QN_ERROR_TEXT("negative count"));
        }
        qn_obj_str_t *o = (qn_obj_str_t *)QN_OBJ_TO_PTR(qn_obj_new_bytes(nullptr, 0));
        byte *zeros = (byte *)m_malloc_helper((size_t)count + 1, M_FLAG_RAISE);
        o->data = zeros;
        o->len = (size_t)count;
        o->hash = qstr_compute_hash(zeros, (size_t)count);
        return QN_OBJ_FROM_PTR(o);
    }
    qn_buffer_info_t info;
    if (qn_get_buffer(args[0], &info, QN_BUF_READ)) {
        return qn_obj_new_bytes((const byte *)info.buf, info.len);
    }
    // Any iterable of small integers 0..255.
    vstr_t vstr;
    vstr_init(&vstr, 16);
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(args[0], &iter_buf);
    qn_obj_t item;
    while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
        qn_int_t v = qn_obj_get_int(item);
        if (v < 0 || v > 255) {
            qn_raise_ValueError(QN_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, (byte)v);
    }
    qn_obj_t result = qn_obj_new_bytes((const byte *)vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return result;
}

qn_obj_t qn_obj_str_unary_op(qn_unary_op_t op, qn_obj_t self_in) {
    GET_STR_DATA_LEN(self_in, data, len);
    switch (op) {
        case QN_UNARY_OP_BOOL:
            return qn_obj_new_bool(len != 0);
        case QN_UNARY_OP_LEN:
            return QN_OBJ_NEW_SMALL_INT(qn_obj_is_str(self_in) ? qn_utf8_charlen(data, len) : len);
        case QN_UNARY_OP_HASH:
            return QN_OBJ_NEW_SMALL_INT(qn_obj_str_get_hash(self_in));
        default:
            return QN_OBJ_NULL;
    }
}

static int bytes_compare(const byte *d1, size_t l1, const byte *d2, size_t l2) {
    int c = memcmp(d1, d2, l1 < l2 ? l1 : l2);
    if (c != 0) {
        return c;
    }
    return l1 < l2 ? -1 : l1 > l2 ? 1 : 0;
}

static bool same_string_kind(qn_obj_t a, qn_obj_t b) {
    return qn_obj_is_str(a) ? qn_obj_is_str(b) : qn_obj_is_type(b, qn_obj_get_type(a));
}

qn_obj_t qn_obj_str_binary_op(qn_binary_op_t op, qn_obj_t lhs_in, qn_obj_t rhs_in) {
    if (op == QN_BINARY_OP_INPLACE_ADD) {
        op = QN_BINARY_OP_ADD;
    } else if (op == QN_BINARY_OP_INPLACE_MULTIPLY) {
        op = QN_BINARY_OP_MULTIPLY;
    }
    GET_STR_DATA_LEN(lhs_in, ldata, llen);
    if (op == QN_BINARY_OP_MULTIPLY || op == QN_BINARY_OP_REVERSE_MULTIPLY) {
        qn_int_t n;
        if (!qn_obj_get_int_maybe(rhs_in, &n)) {
            return QN_OBJ_NULL;
        }
        if (n <= 0 || llen == 0) {
            return qn_obj_is_str(lhs_in) ? QN_OBJ_NEW_QSTR(QN_QSTR_) : qn_obj_new_bytes(nullptr, 0);
        }
        if ((size_t)n > ((size_t)-1 / 2) / llen) {
            m_malloc_fail((size_t)-1);
        }
        vstr_t vstr;
        vstr_init(&vstr, llen * (size_t)n);
        for (qn_int_t i = 0; i < n; i++) {
            vstr_add_strn(&vstr, (const char *)ldata, llen);
        }
        qn_obj_t result = qn_obj_is_str(lhs_in) ? qn_obj_new_str(vstr.buf, vstr.len)
                                                : qn_obj_new_bytes((const byte *)vstr.buf, vstr.len);
        vstr_clear(&vstr);
        return result;
    }
    if (!same_string_kind(lhs_in, rhs_in)) {
        return QN_OBJ_NULL;
    }
    GET_STR_DATA_LEN(rhs_in, rdata, rlen);
    switch (op) {
        case QN_BINARY_OP_EQUAL:
            return qn_obj_new_bool(qn_obj_str_equal(lhs_in, rhs_in));
        case QN_BINARY_OP_LESS:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) < 0);
        case QN_BINARY_OP_LESS_EQUAL:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) <= 0);
        case QN_BINARY_OP_MORE:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) > 0);
        case QN_BINARY_OP_MORE_EQUAL:
            return qn_obj_new_bool(bytes_compare(ldata, llen, rdata, rlen) >= 0);
        case QN_BINARY_OP_CONTAINS:
            if (rlen == 0) {
                return qn_const_true;
            }
            for (size_t i = 0; i + rlen <= llen; i++) {
                if (memcmp(ldata + i, rdata, rlen) == 0) {
                    return qn_const_true;
                }
            }
            return qn_const_false;
        case QN_BINARY_OP_ADD: {
            if (rlen == 0) {
                return lhs_in;
            }
            if (llen == 0) {
                return rhs_in;
            }
            vstr_t vstr;
            vstr_init(&vstr, llen + rlen);
            vstr_add_strn(&vstr, (const char *)ldata, llen);
            vstr_add_strn(&vstr, (const char *)rdata, rlen);
            qn_obj_t result = qn_obj_is_str(lhs_in) ? qn_obj_new_str(vstr.buf, vstr.len)
                                                    : qn_obj_new_bytes((const byte *)vstr.buf, vstr.len);
            vstr_clear(&vstr);
            return result;
        }
        default:
            return QN_OBJ_NULL;
    }
}

// Byte offset of character `index` of UTF-8 text holding `n_chars` characters.
static const byte *utf8_char_at(const byte *data, size_t len, size_t index) {
    const byte *p = data;
    for (const byte *end = data + len; p < end; p++) {
        if ((*p & 0xc0) != 0x80) {
            if (index == 0) {
                return p;
            }
            index--;
        }
    }
    return p;
}

static qn_obj_t str_subscr(qn_obj_t self_in, qn_obj_t index, qn_obj_t value) {
    if (value != QN_OBJ_SENTINEL || qn_obj_is_type(index, &qn_type_slice)) {
        return QN_OBJ_NULL;  // strings are immutable; slicing arrives with the full str type
    }
    GET_STR_DATA_LEN(self_in, data, len);
    if (qn_obj_is_str(self_in)) {
        size_t i = qn_get_index(&qn_type_str, qn_utf8_charlen(data, len), index, false);
        const byte *start = utf8_char_at(data, len, i);
        const byte *end = start + 1;
        while (end < data + len && (*end & 0xc0) == 0x80) {
            end++;
        }
        return qn_obj_new_str((const char *)start, (size_t)(end - start));
    }
    size_t i = qn_get_index(&qn_type_bytes, len, index, false);
    return QN_OBJ_NEW_SMALL_INT(data[i]);
}

static qn_int_t bytes_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    if (flags & QN_BUF_WRITE) {
        return 1;  // immutable
    }
    GET_STR_DATA_LEN(self_in, data, len);
    info->buf = (void *)data;
    info->len = len;
    info->typecode = 'B';
    return 0;
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_str, QN_QSTR_str, QN_TYPE_FLAG_JSON, make_new, str_make_new, print, str_print,
                         unary_op, qn_obj_str_unary_op, binary_op, qn_obj_str_binary_op, subscr, str_subscr, iter,
                         qn_obj_generic_subscript_getiter, buffer, bytes_get_buffer);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_bytes, QN_QSTR_bytes, QN_TYPE_FLAG_NONE, make_new, bytes_make_new, print,
                         bytes_print, unary_op, qn_obj_str_unary_op, binary_op, qn_obj_str_binary_op, subscr,
                         str_subscr, iter, qn_obj_generic_subscript_getiter, buffer, bytes_get_buffer);
