// io.StringIO and io.BytesIO: in-memory streams over a growable buffer, with the stream protocol (so
// print(file=), json.dump and select work on them) and the generic stream methods. Relies on py/stream.h.
#include "py/objstringio.h"
#include <string.h>
#include "py/argcheck.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

// Positions are byte offsets for both types (a StringIO counts in UTF-8 bytes, not characters).
typedef struct _qn_obj_stringio_t {
    qn_obj_base_t base;
    vstr_t vstr;  // the contents; its buffer is a heap block this object keeps alive
    size_t pos;
    bool closed;
} qn_obj_stringio_t;

static qn_obj_stringio_t *stringio_of(qn_obj_t o) {
    return (qn_obj_stringio_t *)QN_OBJ_TO_PTR(o);
}

static bool is_text(qn_obj_t o) {
    return qn_obj_get_type(o) == &qn_type_stringio;
}

static void check_open(const qn_obj_stringio_t *self) {
    if (self->closed) {
        qn_raise_ValueError(QN_ERROR_TEXT("I/O operation on closed file"));
    }
}

static qn_uint_t stringio_read(qn_obj_t o, void *buf, qn_uint_t size, int *errcode) {
    qn_obj_stringio_t *self = stringio_of(o);
    check_open(self);
    if (self->pos >= self->vstr.len) {
        return 0;
    }
    size_t left = self->vstr.len - self->pos;
    if (size > left) {
        size = left;
    }
    memcpy(buf, self->vstr.buf + self->pos, size);
    self->pos += size;
    return size;
}

// Writes at the position, overwriting and extending; a position past the end is reached through zeros.
static qn_uint_t stringio_write(qn_obj_t o, const void *buf, qn_uint_t size, int *errcode) {
    qn_obj_stringio_t *self = stringio_of(o);
    check_open(self);
    size_t end = self->pos + size;
    if (end < self->pos) {
        *errcode = QN_ENOMEM;
        return QN_STREAM_ERROR;
    }
    if (end > self->vstr.len) {
        size_t old_len = self->vstr.len;
        vstr_add_len(&self->vstr, end - old_len);
        if (self->pos > old_len) {
            memset(self->vstr.buf + old_len, 0, self->pos - old_len);
        }
    }
    memcpy(self->vstr.buf + self->pos, buf, size);
    self->pos = end;
    return size;
}

static qn_uint_t stringio_ioctl(qn_obj_t o, qn_uint_t request, uintptr_t arg, int *errcode) {
    qn_obj_stringio_t *self = stringio_of(o);
    if (request == QN_STREAM_CLOSE) {
        self->closed = true;
        return 0;
    }
    if (request == QN_STREAM_POLL && self->closed) {
        *errcode = QN_EBADF;  // a poller reports an error rather than raising
        return QN_STREAM_ERROR;
    }
    check_open(self);
    switch (request) {
        case QN_STREAM_SEEK: {
            qn_stream_seek_t *s = (qn_stream_seek_t *)arg;
            int64_t base = s->whence == 0 ? 0 : s->whence == 1 ? (int64_t)self->pos : s->whence == 2 ? (int64_t)self->vstr.len : -1;
            int64_t pos = base + s->offset;
            if (base < 0 || pos < 0 || pos > QN_SMALL_INT_MAX) {
                *errcode = QN_EINVAL;
                return QN_STREAM_ERROR;
            }
            self->pos = (size_t)pos;
            s->offset = (qn_off_t)pos;
            return 0;
        }
        case QN_STREAM_FLUSH:
            return 0;
        case QN_STREAM_POLL:
            return arg & (QN_STREAM_POLL_RD | QN_STREAM_POLL_WR);  // memory is always ready
        default:
            *errcode = QN_EINVAL;
            return QN_STREAM_ERROR;
    }
}

static qn_obj_t stringio_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 1, false);
    bool text = type == &qn_type_stringio;
    const byte *data = nullptr;
    size_t len = 0;
    if (n_args > 0 && !(text && args[0] == qn_const_none)) {
        if (text) {
            if (!qn_obj_is_str(args[0])) {
                qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("initial_value must be str or None, not %s"),
                                  qn_obj_get_type_str(args[0]));
            }
            data = (const byte *)qn_obj_str_get_data(args[0], &len);
        } else {
            data = qn_bytes_like_arg(args[0], &len);
        }
    }
    qn_obj_stringio_t *self = qn_obj_malloc(qn_obj_stringio_t, type);
    self->vstr.buf = nullptr;  // no stale word for the collector while the buffer is allocated
    self->vstr.len = 0;
    self->pos = 0;
    self->closed = false;
    vstr_init(&self->vstr, len);
    if (len > 0) {
        vstr_add_strn(&self->vstr, (const char *)data, len);
    }
    return QN_OBJ_FROM_PTR(self);
}

// The contents as the type's value: bytes, or a str once the bytes are known to be whole UTF-8 text
// (seeking into a character and writing there can cut one).
static qn_obj_t contents(qn_obj_t o, const byte *data, size_t len) {
    if (!is_text(o)) {
        return qn_obj_new_bytes(data, len);
    }
    if (!qn_utf8_is_valid(data, len)) {
        qn_raise_msg(&qn_type_UnicodeError, QN_ERROR_TEXT("invalid UTF-8 data"));
    }
    return qn_obj_new_str((const char *)data, len);
}

static qn_obj_t stringio_getvalue(qn_obj_t self_in) {
    qn_obj_stringio_t *self = stringio_of(self_in);
    check_open(self);
    return contents(self_in, (const byte *)self->vstr.buf, self->vstr.len);
}
static QN_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

// write(s): a StringIO takes only str and answers its length in characters, a BytesIO any buffer.
static qn_obj_t stringio_write_method(qn_obj_t self_in, qn_obj_t data) {
    size_t len;
    const byte *buf;
    if (is_text(self_in)) {
        if (!qn_obj_is_str(data)) {
            qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("string argument expected, got '%s'"),
                              qn_obj_get_type_str(data));
        }
        buf = (const byte *)qn_obj_str_get_data(data, &len);
    } else {
        buf = qn_bytes_like_arg(data, &len);
    }
    int err = 0;
    if (stringio_write(self_in, buf, len, &err) == QN_STREAM_ERROR) {
        qn_raise_OSError(err);
    }
    return QN_OBJ_NEW_SMALL_INT(is_text(self_in) ? qn_utf8_charlen(buf, len) : len);
}
static QN_DEFINE_CONST_FUN_OBJ_2(stringio_write_obj, stringio_write_method);

// truncate([size]): cut the contents at size (default: the position); the position stays.
static qn_obj_t stringio_truncate(size_t n_args, const qn_obj_t *args) {
    qn_obj_stringio_t *self = stringio_of(args[0]);
    check_open(self);
    size_t size = self->pos;
    if (n_args > 1 && args[1] != qn_const_none) {
        qn_int_t n = qn_obj_get_int(args[1]);
        if (n < 0) {
            qn_raise_OSError(QN_EINVAL);
        }
        size = (size_t)n;
    }
    if (size < self->vstr.len) {
        self->vstr.len = size;
    }
    return qn_obj_new_int_from_uint(size);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(stringio_truncate_obj, 1, 2, stringio_truncate);

// The closed attribute; everything else is in the member table.
static void stringio_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;  // no attribute can be stored
    }
    if (attr == QN_QSTR_closed) {
        dest[0] = stringio_of(self_in)->closed ? qn_const_true : qn_const_false;
    } else {
        dest[1] = QN_OBJ_SENTINEL;
    }
}

// readable(), writable() and seekable(): an open in-memory stream is all three.
static qn_obj_t stringio_capable(qn_obj_t self_in) {
    check_open(stringio_of(self_in));
    return qn_const_true;
}
static QN_DEFINE_CONST_FUN_OBJ_1(stringio_capable_obj, stringio_capable);

static void stringio_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    qn_printf(print, "<io.%q %p>", (qstr)qn_obj_get_type(self)->name, QN_OBJ_TO_PTR(self));
}

static const qn_rom_map_elem_t stringio_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_read), QN_ROM_PTR(&qn_stream_read_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&qn_stream_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_readline), QN_ROM_PTR(&qn_stream_unbuffered_readline_obj)},
    {QN_ROM_QSTR(QN_QSTR_readlines), QN_ROM_PTR(&qn_stream_unbuffered_readlines_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&stringio_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_seek), QN_ROM_PTR(&qn_stream_seek_obj)},
    {QN_ROM_QSTR(QN_QSTR_tell), QN_ROM_PTR(&qn_stream_tell_obj)},
    {QN_ROM_QSTR(QN_QSTR_truncate), QN_ROM_PTR(&stringio_truncate_obj)},
    {QN_ROM_QSTR(QN_QSTR_flush), QN_ROM_PTR(&qn_stream_flush_obj)},
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&qn_stream_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_getvalue), QN_ROM_PTR(&stringio_getvalue_obj)},
    {QN_ROM_QSTR(QN_QSTR_readable), QN_ROM_PTR(&stringio_capable_obj)},
    {QN_ROM_QSTR(QN_QSTR_writable), QN_ROM_PTR(&stringio_capable_obj)},
    {QN_ROM_QSTR(QN_QSTR_seekable), QN_ROM_PTR(&stringio_capable_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&qn_stream___exit___obj)},
};
static QN_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_table);

static const qn_stream_p_t stringio_stream_p = {QN_QSTR_protocol_stream, 1, 0, 0, 0, stringio_read, stringio_write, stringio_ioctl};
static const qn_stream_p_t bytesio_stream_p = {QN_QSTR_protocol_stream, 0, 0, 0, 0, stringio_read, stringio_write, stringio_ioctl};

QN_DEFINE_CONST_OBJ_TYPE(qn_type_stringio, QN_QSTR_StringIO, QN_TYPE_FLAG_ITER_NEXT, make_new, stringio_make_new, print,
                         stringio_print, attr, stringio_attr, iter, (const void *)qn_stream_unbuffered_iter, protocol,
                         &stringio_stream_p,
                         locals_dict, &stringio_locals_dict);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_bytesio, QN_QSTR_BytesIO, QN_TYPE_FLAG_ITER_NEXT, make_new, stringio_make_new, print,
                         stringio_print, attr, stringio_attr, iter, (const void *)qn_stream_unbuffered_iter, protocol,
                         &bytesio_stream_p,
                         locals_dict, &stringio_locals_dict);
