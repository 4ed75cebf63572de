// ssl.SSLSocket: the socket methods over a TLS connection and the stream protocol (read, write, poll).
#include "shared-bindings/ssl/SSLSocket.h"
#include <errno.h>
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/stream.h"

static ssl_sslsocket_obj_t *self_of(qn_obj_t o) {
    return (ssl_sslsocket_obj_t *)QN_OBJ_TO_PTR(o);
}

static ssl_sslsocket_obj_t *open_self(qn_obj_t o) {
    ssl_sslsocket_obj_t *self = self_of(o);
    if (common_hal_ssl_sslsocket_get_closed(self)) {
        qn_raise_OSError(EBADF);
    }
    return self;
}

static qn_obj_t ssl_sslsocket_accept(qn_obj_t self_in) {
    return common_hal_ssl_sslsocket_accept(open_self(self_in));
}
static QN_DEFINE_CONST_FUN_OBJ_1(ssl_sslsocket_accept_obj, ssl_sslsocket_accept);

static qn_obj_t ssl_sslsocket_bind(qn_obj_t self_in, qn_obj_t addr) {
    size_t n;
    qn_obj_t *items;
    qn_obj_get_array(addr, &n, &items);
    qn_arg_validate_length(n, 2, QN_QSTR_address);
    common_hal_ssl_sslsocket_bind(self_of(self_in), addr);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(ssl_sslsocket_bind_obj, ssl_sslsocket_bind);

static qn_obj_t ssl_sslsocket_close(qn_obj_t self_in) {
    common_hal_ssl_sslsocket_close(self_of(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(ssl_sslsocket_close_obj, ssl_sslsocket_close);

static qn_obj_t ssl_sslsocket_exit(size_t n_args, const qn_obj_t *args) {
    common_hal_ssl_sslsocket_close(self_of(args[0]));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ssl_sslsocket_exit_obj, 4, 4, ssl_sslsocket_exit);

static qn_obj_t ssl_sslsocket_connect(qn_obj_t self_in, qn_obj_t addr) {
    common_hal_ssl_sslsocket_connect(open_self(self_in), addr);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(ssl_sslsocket_connect_obj, ssl_sslsocket_connect);

static qn_obj_t ssl_sslsocket_listen(qn_obj_t self_in, qn_obj_t backlog) {
    common_hal_ssl_sslsocket_listen(self_of(self_in), qn_obj_get_int(backlog));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(ssl_sslsocket_listen_obj, ssl_sslsocket_listen);

static qn_obj_t ssl_sslsocket_recv_into(size_t n_args, const qn_obj_t *args) {
    ssl_sslsocket_obj_t *self = open_self(args[0]);
    qn_buffer_info_t info;
    qn_get_buffer_raise(args[1], &info, QN_BUF_WRITE);
    qn_uint_t len = info.len;
    if (n_args == 3) {
        qn_int_t nbytes = qn_obj_get_int(args[2]);
        if (nbytes > (qn_int_t)info.len) {
            qn_raise_ValueError(QN_ERROR_TEXT("buffer too small for requested bytes"));
        }
        if (nbytes > 0) {
            len = (qn_uint_t)nbytes;
        }
    }
    if (len == 0) {
        return QN_OBJ_NEW_SMALL_INT(0);
    }
    return qn_obj_new_int_from_uint(common_hal_ssl_sslsocket_recv_into(self, (uint8_t *)info.buf, len));
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ssl_sslsocket_recv_into_obj, 2, 3, ssl_sslsocket_recv_into);

static qn_obj_t ssl_sslsocket_send(qn_obj_t self_in, qn_obj_t data) {
    ssl_sslsocket_obj_t *self = open_self(self_in);
    qn_buffer_info_t info;
    qn_get_buffer_raise(data, &info, QN_BUF_READ);
    return qn_obj_new_int_from_uint(common_hal_ssl_sslsocket_send(self, (const uint8_t *)info.buf, info.len));
}
static QN_DEFINE_CONST_FUN_OBJ_2(ssl_sslsocket_send_obj, ssl_sslsocket_send);

static qn_obj_t ssl_sslsocket_setblocking(qn_obj_t self_in, qn_obj_t flag) {
    common_hal_ssl_sslsocket_setblocking(self_of(self_in), qn_obj_is_true(flag));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(ssl_sslsocket_setblocking_obj, ssl_sslsocket_setblocking);

static qn_obj_t ssl_sslsocket_setsockopt(size_t n_args, const qn_obj_t *args) {
    common_hal_ssl_sslsocket_setsockopt(self_of(args[0]), args[1], args[2], args[3]);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ssl_sslsocket_setsockopt_obj, 4, 4, ssl_sslsocket_setsockopt);

static qn_obj_t ssl_sslsocket_settimeout(qn_obj_t self_in, qn_obj_t timeout) {
    common_hal_ssl_sslsocket_settimeout(self_of(self_in), timeout);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(ssl_sslsocket_settimeout_obj, ssl_sslsocket_settimeout);

static const qn_rom_map_elem_t ssl_sslsocket_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&ssl_sslsocket_close_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&ssl_sslsocket_exit_obj)},
    {QN_ROM_QSTR(QN_QSTR_accept), QN_ROM_PTR(&ssl_sslsocket_accept_obj)},
    {QN_ROM_QSTR(QN_QSTR_bind), QN_ROM_PTR(&ssl_sslsocket_bind_obj)},
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&ssl_sslsocket_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_connect), QN_ROM_PTR(&ssl_sslsocket_connect_obj)},
    {QN_ROM_QSTR(QN_QSTR_listen), QN_ROM_PTR(&ssl_sslsocket_listen_obj)},
    {QN_ROM_QSTR(QN_QSTR_read), QN_ROM_PTR(&qn_stream_read_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&qn_stream_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_readline), QN_ROM_PTR(&qn_stream_unbuffered_readline_obj)},
    {QN_ROM_QSTR(QN_QSTR_recv_into), QN_ROM_PTR(&ssl_sslsocket_recv_into_obj)},
    {QN_ROM_QSTR(QN_QSTR_send), QN_ROM_PTR(&ssl_sslsocket_send_obj)},
    {QN_ROM_QSTR(QN_QSTR_setblocking), QN_ROM_PTR(&ssl_sslsocket_setblocking_obj)},
    {QN_ROM_QSTR(QN_QSTR_setsockopt), QN_ROM_PTR(&ssl_sslsocket_setsockopt_obj)},
    {QN_ROM_QSTR(QN_QSTR_settimeout), QN_ROM_PTR(&ssl_sslsocket_settimeout_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&qn_stream_write_obj)},
};
static QN_DEFINE_CONST_DICT(ssl_sslsocket_locals_dict, ssl_sslsocket_locals_table);

// Stream read and write: an exception becomes its errno (EIO when it has none).
static qn_uint_t readwrite_common(qn_obj_t self_in, void *buf, qn_uint_t size, int *errcode, bool write) {
    qn_uint_t ret = QN_STREAM_ERROR;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ssl_sslsocket_obj_t *self = open_self(self_in);
        ret = write ? common_hal_ssl_sslsocket_send(self, (const uint8_t *)buf, size)
                    : common_hal_ssl_sslsocket_recv_into(self, (uint8_t *)buf, size);
        nlr_pop();
    } else {
        qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
        *errcode = EIO;
        qn_obj_t dest[2];
        qn_load_method_protected(exc, QN_QSTR_errno, dest, true);
        qn_int_t value;
        if (dest[0] != QN_OBJ_NULL && qn_obj_get_int_maybe(dest[0], &value) && value > 0) {
            *errcode = (int)value;
        }
        ret = QN_STREAM_ERROR;
    }
    return ret;
}

static qn_uint_t ssl_sslsocket_read(qn_obj_t self_in, void *buf, qn_uint_t size, int *errcode) {
    return readwrite_common(self_in, buf, size, errcode, false);
}

static qn_uint_t ssl_sslsocket_write(qn_obj_t self_in, const void *buf, qn_uint_t size, int *errcode) {
    return readwrite_common(self_in, (void *)buf, size, errcode, true);
}

static qn_uint_t ssl_sslsocket_ioctl(qn_obj_t self_in, qn_uint_t request, uintptr_t arg, int *errcode) {
    ssl_sslsocket_obj_t *self = self_of(self_in);
    if (request != QN_STREAM_POLL) {
        *errcode = EINVAL;
        return QN_STREAM_ERROR;
    }
    if (common_hal_ssl_sslsocket_get_closed(self)) {
        *errcode = EBADF;
        return QN_STREAM_ERROR;
    }
    return common_hal_ssl_sslsocket_poll(self, arg);
}

static const qn_stream_p_t ssl_sslsocket_stream_p = {QN_QSTR_protocol_stream, 0, 0, 0, 0, ssl_sslsocket_read,
                                                    ssl_sslsocket_write, ssl_sslsocket_ioctl};

QN_DEFINE_CONST_OBJ_TYPE(ssl_sslsocket_type, QN_QSTR_SSLSocket, QN_TYPE_FLAG_NONE, protocol, &ssl_sslsocket_stream_p,
                         locals_dict, &ssl_sslsocket_locals_dict);
