// SSLSocket's operations: Mbed TLS's I/O through the wrapped object's own Python methods, the handshake loop,
// receive and send, the error rules, close, and the passes to the wrapped object.
#include <errno.h>
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objmemoryview.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/ssl/SSLContext.h"
#include "shared-bindings/ssl/SSLSocket.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/delay.h"
#include "shared-module/ssl/tls_compat.h"

// ---------------------------------------------------------------------------------------------------
// A window on Mbed TLS's buffer for the length of one call: the memoryview handed to the wrapped object's
// send or recv_into reads it. Once the call returns the window is empty, so a view the method kept can no
// longer reach memory that Mbed TLS owns.

typedef struct {
    qn_obj_base_t base;
    byte *buf;
    size_t len;
    bool writable;
} io_window_t;

extern const qn_obj_type_t ssl_io_window_type;

static qn_int_t io_window_get_buffer(qn_obj_t self_in, qn_buffer_info_t *info, qn_uint_t flags) {
    io_window_t *self = (io_window_t *)QN_OBJ_TO_PTR(self_in);
    if ((flags & QN_BUF_WRITE) && !self->writable) {
        return 1;
    }
    info->buf = self->buf;
    info->len = self->len;
    info->typecode = 'B';
    return 0;
}

QN_DEFINE_CONST_OBJ_TYPE(ssl_io_window_type, QN_QSTR_memoryview, QN_TYPE_FLAG_NONE, buffer, io_window_get_buffer);

// The method's integer result (None counts as 0), or minus the error number of what it raised (EINVAL when
// it names none). A result beyond the buffer is refused as EINVAL. An exception that is no error (Ctrl-C, a
// reload) is made pending again, since it must not be lost inside Mbed TLS.
static int call_method_errno(qn_obj_t *args, byte *buf, size_t len, bool writable) {
    io_window_t *window = qn_obj_malloc(io_window_t, &ssl_io_window_type);
    window->buf = buf;
    window->len = len;
    window->writable = writable;
    int result;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        args[2] = qn_call_function_1(QN_OBJ_FROM_PTR(&qn_type_memoryview), QN_OBJ_FROM_PTR(window));
        qn_obj_t ret = qn_call_method_n_kw(1, 0, args);
        qn_int_t count = 0;
        if (ret != qn_const_none) {
            count = qn_obj_get_int(ret);
        }
        result = count < 0 || (size_t)count > len ? -EINVAL : (int)count;
        nlr_pop();
    } else {
        qn_obj_t exc = QN_OBJ_FROM_PTR(nlr.ret_val);
        result = -EINVAL;
        if (!qn_obj_exception_match(exc, &qn_type_Exception)) {
            // Ctrl-C, a reload, SystemExit: not an I/O error; raised once Mbed TLS has returned.
            qn_state_ctx.thread.qn_pending_exception = exc;
        } else {
            qn_obj_t dest[2];
            qn_load_method_protected(exc, QN_QSTR_errno, dest, true);
            qn_int_t errno_value;
            if (dest[0] != QN_OBJ_NULL && qn_obj_get_int_maybe(dest[0], &errno_value) && errno_value > 0 &&
                errno_value < 0x10000) {
                result = -(int)errno_value;
            }
        }
    }
    window->buf = nullptr;
    window->len = 0;
    args[2] = QN_OBJ_NULL;
    return result;
}

int ssl_socket_send_adapter(void *ctx, const unsigned char *buf, size_t len) {
    ssl_sslsocket_obj_t *self = (ssl_sslsocket_obj_t *)ctx;
    int ret = call_method_errno(self->send_args, (byte *)buf, len, false);
    return ret == -EAGAIN ? MBEDTLS_ERR_SSL_WANT_WRITE : ret;
}

int ssl_socket_recv_adapter(void *ctx, unsigned char *buf, size_t len) {
    ssl_sslsocket_obj_t *self = (ssl_sslsocket_obj_t *)ctx;
    int ret = call_method_errno(self->recv_into_args, buf, len, true);
    return ret == -EAGAIN ? MBEDTLS_ERR_SSL_WANT_READ : ret;
}

// ---------------------------------------------------------------------------------------------------
// Errors.

void mbedtls_raise_error(int err) {
    // A Ctrl-C that broke off the wrapped object's call is what the program should see.
    qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    err = tls_error_code(err);
    if (err == TLS_ERR_INSUFFICIENT_MEMORY) {
        qn_raise_type(&qn_type_MemoryError);
    }
    if (err == TLS_ERR_INVALID_ARGUMENT) {
        qn_raise_ValueError(QN_ERROR_TEXT("invalid key"));
    }
    if (err == MBEDTLS_ERR_X509_BAD_INPUT_DATA) {
        qn_raise_ValueError(QN_ERROR_TEXT("invalid cert"));
    }
    if (err >= -255 && err <= -1) {
        qn_raise_OSError(-err);  // an error number from the wrapped object
    }
    if (err == MBEDTLS_ERR_SSL_WANT_READ || err == MBEDTLS_ERR_SSL_WANT_WRITE) {
        qn_raise_OSError(EAGAIN);
    }
    qn_raise_OSError(err);
}

// ---------------------------------------------------------------------------------------------------
// Life cycle.

void ssl_socket_free_tls(ssl_sslsocket_obj_t *self) {
    mbedtls_pk_free(&self->pkey);
    mbedtls_x509_crt_free(&self->cert);
    mbedtls_x509_crt_free(&self->cacert);
    mbedtls_ssl_free(&self->ssl);
    mbedtls_ssl_config_free(&self->conf);
    // Empty and initialised again, so that freeing twice is harmless.
    mbedtls_ssl_init(&self->ssl);
    mbedtls_ssl_config_init(&self->conf);
    mbedtls_x509_crt_init(&self->cacert);
    mbedtls_x509_crt_init(&self->cert);
    mbedtls_pk_init(&self->pkey);
}

// Calls a prepared method without arguments; what it raises is dropped (closing must go on).
static void call_swallowing_errors(qn_obj_t *method_args) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_call_method_n_kw(0, 0, method_args);
        nlr_pop();
    }
}

void common_hal_ssl_sslsocket_close(ssl_sslsocket_obj_t *self) {
    if (self->sock_open) {
        // Also after a failed handshake: the wrapped socket is ours to close.
        self->sock_open = false;
        call_swallowing_errors(self->close_args);
    }
    if (!self->closed) {
        self->closed = true;
        ssl_socket_free_tls(self);
    }
}

bool common_hal_ssl_sslsocket_get_closed(ssl_sslsocket_obj_t *self) {
    return self->closed;
}

bool common_hal_ssl_sslsocket_get_connected(ssl_sslsocket_obj_t *self) {
    return !self->closed;
}

#define HANDSHAKE_RESERVE (32 * 1024)

// Until the handshake is done; waits run the background work and give way to Ctrl-C. A failure frees the
// TLS state (the wrapped object stays open until close) and raises.
static void do_handshake(ssl_sslsocket_obj_t *self) {
    // The handshake's own allocations (certificates, key exchange) come from the outer heap, which the
    // collected heap shares: make room first by finalising TLS sockets nobody holds.
    if (port_heap_get_largest_free_size() < HANDSHAKE_RESERVE) {
        gc_collect();
    }
    int ret;
    while ((ret = mbedtls_ssl_handshake(&self->ssl)) != 0) {
        if (ret != MBEDTLS_ERR_SSL_WANT_READ && ret != MBEDTLS_ERR_SSL_WANT_WRITE) {
            self->closed = true;
            ssl_socket_free_tls(self);
            mbedtls_raise_error(ret);
        }
        background_callback_run_all();
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        qn_hal_delay_ms(1);
    }
}

void common_hal_ssl_sslsocket_connect(ssl_sslsocket_obj_t *self, qn_obj_t addr) {
    self->connect_args[2] = addr;
    qn_call_method_n_kw(1, 0, self->connect_args);
    self->connect_args[2] = QN_OBJ_NULL;
    do_handshake(self);
}

qn_obj_t common_hal_ssl_sslsocket_accept(ssl_sslsocket_obj_t *self) {
    qn_obj_t accepted = qn_call_method_n_kw(0, 0, self->accept_args);
    qn_obj_t *items;
    size_t n;
    qn_obj_get_array(accepted, &n, &items);
    if (n != 2) {
        qn_raise_ValueError(QN_ERROR_TEXT("accept() must return (socket, address)"));
    }
    qn_obj_t sock = items[0];
    qn_obj_t peer = items[1];
    // The program never sees a connection that could not be wrapped or whose handshake failed: close it
    // here, accepted socket and all.
    ssl_sslsocket_obj_t *volatile conn = nullptr;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        conn = common_hal_ssl_sslcontext_wrap_socket(self->ssl_context, sock, true, nullptr);
        do_handshake(conn);
        nlr_pop();
    } else {
        if (conn != nullptr) {
            common_hal_ssl_sslsocket_close(conn);
        } else {
            qn_obj_t close[2];
            qn_load_method_protected(sock, QN_QSTR_close, close, true);
            if (close[0] != QN_OBJ_NULL) {
                call_swallowing_errors(close);
            }
        }
        nlr_jump(nlr.ret_val);
    }
    qn_obj_t result[2] = {QN_OBJ_FROM_PTR(conn), peer};
    return qn_obj_new_tuple(2, result);
}

// ---------------------------------------------------------------------------------------------------
// Data.

qn_uint_t common_hal_ssl_sslsocket_recv_into(ssl_sslsocket_obj_t *self, uint8_t *buf, qn_uint_t len) {
    self->poll_mask = 0;
    int ret = mbedtls_ssl_read(&self->ssl, buf, len);
    if (ret == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY) {
        return 0;
    }
    if (ret >= 0) {
        return (qn_uint_t)ret;
    }
    if (ret == MBEDTLS_ERR_SSL_WANT_WRITE) {
        self->poll_mask = QN_STREAM_POLL_WR;
    }
    mbedtls_raise_error(ret);
}

qn_uint_t common_hal_ssl_sslsocket_send(ssl_sslsocket_obj_t *self, const uint8_t *buf, qn_uint_t len) {
    self->poll_mask = 0;
    int ret = mbedtls_ssl_write(&self->ssl, buf, len);
    if (ret >= 0) {
        return (qn_uint_t)ret;
    }
    if (ret == MBEDTLS_ERR_SSL_WANT_READ) {
        self->poll_mask = QN_STREAM_POLL_RD;
    }
    mbedtls_raise_error(ret);
}

// The wrapped object's stream poll for events; an object without one is taken as ready.
static uintptr_t wrapped_poll(ssl_sslsocket_obj_t *self, uintptr_t events) {
    const qn_stream_p_t *stream = qn_get_stream(self->sock_obj);
    if (stream == nullptr || stream->ioctl == nullptr) {
        return events;
    }
    int errcode;
    qn_uint_t ret = stream->ioctl(self->sock_obj, QN_STREAM_POLL, events, &errcode);
    return ret == QN_STREAM_ERROR ? 0 : ret;
}

uintptr_t common_hal_ssl_sslsocket_poll(ssl_sslsocket_obj_t *self, uintptr_t events) {
    uintptr_t ready = 0;
    if (events & QN_STREAM_POLL_RD) {
        if (mbedtls_ssl_check_pending(&self->ssl) || wrapped_poll(self, self->poll_mask ? self->poll_mask : QN_STREAM_POLL_RD)) {
            ready |= QN_STREAM_POLL_RD;
        }
    }
    if (events & QN_STREAM_POLL_WR) {
        if (wrapped_poll(self, self->poll_mask ? self->poll_mask : QN_STREAM_POLL_WR)) {
            ready |= QN_STREAM_POLL_WR;
        }
    }
    return ready;
}

// ---------------------------------------------------------------------------------------------------
// Passed to the wrapped object.

void common_hal_ssl_sslsocket_bind(ssl_sslsocket_obj_t *self, qn_obj_t addr) {
    self->bind_args[2] = addr;
    qn_call_method_n_kw(1, 0, self->bind_args);
    self->bind_args[2] = QN_OBJ_NULL;
}

void common_hal_ssl_sslsocket_listen(ssl_sslsocket_obj_t *self, int backlog) {
    self->listen_args[2] = QN_OBJ_NEW_SMALL_INT(backlog);
    qn_call_method_n_kw(1, 0, self->listen_args);
    self->listen_args[2] = QN_OBJ_NULL;
}

void common_hal_ssl_sslsocket_settimeout(ssl_sslsocket_obj_t *self, qn_obj_t timeout) {
    self->settimeout_args[2] = timeout;
    qn_call_method_n_kw(1, 0, self->settimeout_args);
    self->settimeout_args[2] = QN_OBJ_NULL;
}

void common_hal_ssl_sslsocket_setblocking(ssl_sslsocket_obj_t *self, bool blocking) {
    common_hal_ssl_sslsocket_settimeout(self, blocking ? qn_const_none : QN_OBJ_NEW_SMALL_INT(0));
}

void common_hal_ssl_sslsocket_setsockopt(ssl_sslsocket_obj_t *self, qn_obj_t level, qn_obj_t optname, qn_obj_t optval) {
    self->setsockopt_args[2] = level;
    self->setsockopt_args[3] = optname;
    self->setsockopt_args[4] = optval;
    qn_call_method_n_kw(3, 0, self->setsockopt_args);
    self->setsockopt_args[2] = self->setsockopt_args[3] = self->setsockopt_args[4] = QN_OBJ_NULL;
}
