// socketpool.Socket: the Python methods (argument checks and results), the stream protocol and the type.
#include "shared-bindings/socketpool/Socket.h"
#include <math.h>
#include "platform/errno_codes.h"
#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"

// Connects Python socket calls to the port in two ways. The methods check and convert their
// arguments, call the port and build the Python result, raising OSError where a port call hands
// back an error number. The stream protocol functions at the end do not raise for a failed
// transfer; they report the error number through errcode, for generic stream code to handle. Both
// work on the same socket object, and timeouts are held by the port in milliseconds.
static socketpool_socket_obj_t *socket_of(qn_obj_t self_in) {
    return (socketpool_socket_obj_t *)QN_OBJ_TO_PTR(self_in);
}

// (host, port): a 2-item sequence of a str or bytes and an integer port 0..65535.
static const char *address_arg(qn_obj_t address, size_t *hostlen, uint32_t *port) {
    qn_obj_t *items;
    // Demands exactly two items, so the reads of items[0] and items[1] below stay in bounds.
    qn_obj_get_array_fixed_n(address, 2, &items);
    if (!qn_obj_is_str_or_bytes(items[0])) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), QN_QSTR_host, QN_QSTR_str,
                                (qstr)qn_obj_get_type(items[0])->name);
    }
    *port = (uint32_t)socketpool_validate_port(items[1]);
    // The host goes out as a pointer and a length; callers pass both on and do not rely on a
    // terminator.
    return qn_obj_str_get_data(items[0], hostlen);
}

static qn_obj_t socket_close(qn_obj_t self_in) {
    common_hal_socketpool_socket_close(socket_of(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(socket_close_obj, socket_close);

// Takes self and up to three more arguments, the exception details of a with statement, which are
// ignored. Returning None lets an exception raised in the block carry on.
static qn_obj_t socket___exit__(size_t n_args, const qn_obj_t *args) {
    (void)n_args;
    common_hal_socketpool_socket_close(socket_of(args[0]));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket___exit___obj, 1, 4, socket___exit__);

static qn_obj_t socket_accept(qn_obj_t self_in) {
    // The port fills in peer through the pointer; None is what the tuple shows if it leaves it
    // alone.
    qn_obj_t peer = qn_const_none;
    socketpool_socket_obj_t *sock = common_hal_socketpool_socket_accept(socket_of(self_in), &peer);
    qn_obj_t items[2] = {QN_OBJ_FROM_PTR(sock), peer};
    return qn_obj_new_tuple(2, items);
}
static QN_DEFINE_CONST_FUN_OBJ_1(socket_accept_obj, socket_accept);

static qn_obj_t socket_bind(qn_obj_t self_in, qn_obj_t address) {
    size_t hostlen;
    uint32_t port;
    const char *host = address_arg(address, &hostlen, &port);
    int err = common_hal_socketpool_socket_bind(socket_of(self_in), host, hostlen, port);
    // Here any nonzero result is an error number already in positive form, unlike setsockopt
    // below, which returns it negated.
    if (err != 0) {
        qn_raise_OSError(err);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_bind_obj, socket_bind);

static qn_obj_t socket_connect(qn_obj_t self_in, qn_obj_t address) {
    size_t hostlen;
    uint32_t port;
    const char *host = address_arg(address, &hostlen, &port);
    // No result is examined, so a failed connection has to be raised by the port call itself.
    common_hal_socketpool_socket_connect(socket_of(self_in), host, hostlen, port);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_connect_obj, socket_connect);

// A socket that cannot listen gives None all the same; its accept tells.
static qn_obj_t socket_listen(qn_obj_t self_in, qn_obj_t backlog) {
    common_hal_socketpool_socket_listen(socket_of(self_in), (int)qn_obj_get_int(backlog));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_listen_obj, socket_listen);

// Returns the byte count with the sender's address. The data itself lands in the caller's buffer,
// which must be writable.
static qn_obj_t socket_recvfrom_into(qn_obj_t self_in, qn_obj_t buffer) {
    qn_buffer_info_t buf;
    qn_get_buffer_raise(buffer, &buf, QN_BUF_WRITE);
    qn_obj_t source = qn_const_none;
    qn_uint_t n = common_hal_socketpool_socket_recvfrom_into(socket_of(self_in), (uint8_t *)buf.buf, buf.len, &source);
    qn_obj_t items[2] = {qn_obj_new_int_from_uint(n), source};
    return qn_obj_new_tuple(2, items);
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_recvfrom_into_obj, socket_recvfrom_into);

static qn_obj_t socket_recv_into(size_t n_args, const qn_obj_t *args) {
    socketpool_socket_obj_t *self = socket_of(args[0]);
    // Tested before the buffer and the length, so a closed socket gives EBADF even when no bytes
    // are asked for.
    if (common_hal_socketpool_socket_get_closed(self)) {
        qn_raise_OSError(EBADF);
    }
    qn_buffer_info_t buf;
    qn_get_buffer_raise(args[1], &buf, QN_BUF_WRITE);
    size_t len = buf.len;
    if (n_args == 3) {
        qn_int_t nbytes = qn_obj_get_int(args[2]);
        // The sign is tested first, because a negative count cast to size_t would look huge and be
        // refused. Zero or less means the whole buffer: with 10 bytes, a count of 4 receives at
        // most 4, a count of 0 or -1 at most 10, and 11 raises.
        if (nbytes > 0 && (size_t)nbytes > buf.len) {
            qn_raise_ValueError(QN_ERROR_TEXT("buffer too small for requested bytes"));
        }
        if (nbytes > 0) {
            len = (size_t)nbytes;
        }
    }
    // Reached only with an empty buffer, since a count of zero falls back to the buffer's length.
    // Answering here avoids asking the port for nothing.
    if (len == 0) {
        return QN_OBJ_NEW_SMALL_INT(0);
    }
    return qn_obj_new_int_from_uint(common_hal_socketpool_socket_recv_into(self, (uint8_t *)buf.buf, len));
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_recv_into_obj, 2, 3, socket_recv_into);

// The result is the number of bytes the port reports as sent, so a caller must compare it with the
// length of the data; sendall returns None instead.
static qn_obj_t socket_send(qn_obj_t self_in, qn_obj_t data) {
    qn_buffer_info_t buf;
    qn_get_buffer_raise(data, &buf, QN_BUF_READ);
    return qn_obj_new_int_from_uint(common_hal_socketpool_socket_send(socket_of(self_in), (const uint8_t *)buf.buf, buf.len));
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_send_obj, socket_send);

static qn_obj_t socket_sendall(qn_obj_t self_in, qn_obj_t data) {
    qn_buffer_info_t buf;
    qn_get_buffer_raise(data, &buf, QN_BUF_READ);
    common_hal_socketpool_socket_sendall(socket_of(self_in), (const uint8_t *)buf.buf, buf.len);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_sendall_obj, socket_sendall);

static qn_obj_t socket_sendto(qn_obj_t self_in, qn_obj_t data, qn_obj_t address) {
    qn_buffer_info_t buf;
    qn_get_buffer_raise(data, &buf, QN_BUF_READ);
    size_t hostlen;
    uint32_t port;
    // The address is checked after the data buffer, and both before the port call, so nothing is
    // sent when either is wrong.
    const char *host = address_arg(address, &hostlen, &port);
    return qn_obj_new_int_from_uint(
        common_hal_socketpool_socket_sendto(socket_of(self_in), host, hostlen, port, (const uint8_t *)buf.buf, buf.len));
}
static QN_DEFINE_CONST_FUN_OBJ_3(socket_sendto_obj, socket_sendto);

// Shorthand for settimeout: true equals a timeout of None and false a timeout of 0. Both set the
// same value in the port, so the later call wins.
static qn_obj_t socket_setblocking(qn_obj_t self_in, qn_obj_t flag) {
    common_hal_socketpool_socket_settimeout(socket_of(self_in), qn_obj_is_true(flag) ? SOCKETPOOL_WAIT_FOREVER : 0);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_setblocking_obj, socket_setblocking);

static qn_obj_t socket_setsockopt(size_t n_args, const qn_obj_t *args) {
    (void)n_args;
    int level = (int)qn_obj_get_int(args[1]);
    int optname = (int)qn_obj_get_int(args[2]);
    const void *value;
    size_t len;
    // Declared outside the branch because value may point at it until the port call below; inside
    // the branch it would be gone by then.
    int32_t int_value;
    if (qn_obj_is_integer(args[3])) {
        // Truncation keeps the low bits of a large integer instead of raising, so 0xFFFFFFFF is
        // passed as -1, the same 32 bits.
        int_value = (int32_t)qn_obj_get_int_truncated(args[3]);
        value = &int_value;
        len = sizeof int_value;
    } else {
        qn_buffer_info_t buf;
        qn_get_buffer_raise(args[3], &buf, QN_BUF_READ);
        // The pointer and length are copied out because buf ends with this block, while the memory
        // it describes belongs to the caller's object and lives on.
        value = buf.buf;
        len = buf.len;
    }
    int err = common_hal_socketpool_socket_setsockopt(socket_of(args[0]), level, optname, value, len);
    // The port returns the error number negated, so the sign is turned back for OSError.
    if (err < 0) {
        qn_raise_OSError(-err);
    }
    return qn_const_none;
}
// The count is fixed at four including self; the arguments arrive as an array.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(socket_setsockopt_obj, 4, 4, socket_setsockopt);

// Seconds to milliseconds, truncated and saturated: negative gives 0 (non-blocking), too large forever.
static qn_obj_t socket_settimeout(qn_obj_t self_in, qn_obj_t value) {
    // None keeps this initial value and so waits without limit.
    uint32_t ms = SOCKETPOOL_WAIT_FOREVER;
    if (value != qn_const_none) {
        qn_float_t seconds = qn_obj_get_float(value);
        // NaN would fail both comparisons below and reach the cast to an integer, which is
        // undefined for it.
        if (isnan(seconds)) {
            qn_raise_ValueError(QN_ERROR_TEXT("Invalid value NaN (not a number)"));
        }
        qn_float_t m = seconds * (qn_float_t)1000;
        // 1.5 s gives 1500, while 0.0005 s gives 0.5, which truncates to 0 and so means
        // non-blocking. 5000000 s would be 5000000000 ms, beyond 32 bits, and becomes forever. The
        // upper bound must be tested before the cast, since converting an out-of-range float to an
        // integer is undefined.
        ms = m <= 0 ? 0 : m >= (qn_float_t)4294967295.0 ? SOCKETPOOL_WAIT_FOREVER : (uint32_t)m;
    }
    common_hal_socketpool_socket_settimeout(socket_of(self_in), ms);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(socket_settimeout_obj, socket_settimeout);

static qn_obj_t socket_get_type(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_socketpool_socket_get_type(socket_of(self_in)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(socket_get_type_obj, socket_get_type);
// The three slots are getter, setter and deleter; with None in the last two, type is read-only.
static const qn_obj_property_t socket_type_obj = {{&qn_type_property},
                                                  {QN_ROM_PTR(&socket_get_type_obj), QN_ROM_NONE, QN_ROM_NONE}};

// close and __del__ share one function, so a socket that is closed and later collected reaches the
// port's close twice, which that function must accept.
static const qn_rom_map_elem_t socket_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&socket___exit___obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&socket_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_accept), QN_ROM_PTR(&socket_accept_obj)},
    {QN_ROM_QSTR(QN_QSTR_bind), QN_ROM_PTR(&socket_bind_obj)},
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&socket_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_connect), QN_ROM_PTR(&socket_connect_obj)},
    {QN_ROM_QSTR(QN_QSTR_listen), QN_ROM_PTR(&socket_listen_obj)},
    {QN_ROM_QSTR(QN_QSTR_recvfrom_into), QN_ROM_PTR(&socket_recvfrom_into_obj)},
    {QN_ROM_QSTR(QN_QSTR_recv_into), QN_ROM_PTR(&socket_recv_into_obj)},
    {QN_ROM_QSTR(QN_QSTR_sendall), QN_ROM_PTR(&socket_sendall_obj)},
    {QN_ROM_QSTR(QN_QSTR_send), QN_ROM_PTR(&socket_send_obj)},
    {QN_ROM_QSTR(QN_QSTR_sendto), QN_ROM_PTR(&socket_sendto_obj)},
    {QN_ROM_QSTR(QN_QSTR_setblocking), QN_ROM_PTR(&socket_setblocking_obj)},
    {QN_ROM_QSTR(QN_QSTR_setsockopt), QN_ROM_PTR(&socket_setsockopt_obj)},
    {QN_ROM_QSTR(QN_QSTR_settimeout), QN_ROM_PTR(&socket_settimeout_obj)},
    {QN_ROM_QSTR(QN_QSTR_type), QN_ROM_PTR(&socket_type_obj)},
};
static QN_DEFINE_CONST_DICT(socket_locals_dict, socket_locals_dict_table);

// The stream protocol: read is one receive, write one send; errors as positive numbers.
static qn_uint_t socket_stream_read(qn_obj_t self_in, void *buf, qn_uint_t size, int *errcode) {
    // Calls a different receive function from recv_into above: this one gives errors back as
    // negative numbers, which the stream code needs in errcode.
    int n = socketpool_socket_recv_into(socket_of(self_in), (uint8_t *)buf, size);
    if (n < 0) {
        *errcode = -n;
        return QN_STREAM_ERROR;
    }
    return (qn_uint_t)n;
}

static qn_uint_t socket_stream_write(qn_obj_t self_in, const void *buf, qn_uint_t size, int *errcode) {
    socketpool_socket_obj_t *self = socket_of(self_in);
    // A closed socket is turned into -EBADF so that it takes the same path as a failed send.
    int n = common_hal_socketpool_socket_get_closed(self) ? -EBADF : socketpool_socket_send(self, (const uint8_t *)buf, size);
    if (n < 0) {
        *errcode = -n;
        return QN_STREAM_ERROR;
    }
    return (qn_uint_t)n;
}

static qn_uint_t socket_stream_ioctl(qn_obj_t self_in, qn_uint_t request, uintptr_t arg, int *errcode) {
    socketpool_socket_obj_t *self = socket_of(self_in);
    // Polling is the only request handled; any other, closing included, fails with EINVAL.
    if (request != QN_STREAM_POLL) {
        *errcode = EINVAL;
        return QN_STREAM_ERROR;
    }
    qn_uint_t ready = 0;
    // Only the directions asked for are tested and reported. A caller polling for reading alone
    // never sees the write bit, and 0 means that nothing requested is ready.
    if ((arg & QN_STREAM_POLL_RD) && common_hal_socketpool_readable(self)) {
        ready |= QN_STREAM_POLL_RD;
    }
    if ((arg & QN_STREAM_POLL_WR) && common_hal_socketpool_writable(self)) {
        ready |= QN_STREAM_POLL_WR;
    }
    return ready;
}

// The entries are positional, so read, write and ioctl must stay in this order.
static const qn_stream_p_t socket_stream_p = {
    QN_QSTR_protocol_stream, 0, 0, 0, 0, socket_stream_read, socket_stream_write, socket_stream_ioctl,
};

// No make_new is given, so this type supplies no constructor; accept is one way Python code
// obtains a socket.
QN_DEFINE_CONST_OBJ_TYPE(socketpool_socket_type, QN_QSTR_Socket, QN_TYPE_FLAG_SPECIAL_ACCESSORS, protocol, &socket_stream_p,
                         locals_dict, &socket_locals_dict);
