// The state of an ssl.SSLSocket: the wrapped socket-like object with its methods prepared for calls, the
// context, and the Mbed TLS connection over them.
#pragma once
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include "py/obj.h"
#include "shared-module/ssl/SSLContext.h"

typedef struct _ssl_sslsocket_obj_t {
    qn_obj_base_t base;
    qn_obj_t sock_obj;
    ssl_sslcontext_obj_t *ssl_context;
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config conf;
    mbedtls_x509_crt cacert;
    mbedtls_x509_crt cert;
    mbedtls_pk_context pkey;
    uintptr_t poll_mask;  // the direction Mbed TLS waits for: 0, QN_STREAM_POLL_RD or QN_STREAM_POLL_WR
    bool closed;          // no TLS state any more (closed, or a failed handshake)
    bool sock_open;       // the wrapped object has not been closed by us yet
    // Bound methods of the wrapped object with room for their arguments (qn_call_method_n_kw's layout).
    qn_obj_t accept_args[2];
    qn_obj_t bind_args[3];
    qn_obj_t close_args[2];
    qn_obj_t connect_args[3];
    qn_obj_t listen_args[3];
    qn_obj_t recv_into_args[3];
    qn_obj_t send_args[3];
    qn_obj_t setsockopt_args[5];
    qn_obj_t settimeout_args[3];
} ssl_sslsocket_obj_t;

// Mbed TLS's I/O callbacks over the wrapped object's send and recv_into (ctx is the SSLSocket).
int ssl_socket_send_adapter(void *ctx, const unsigned char *buf, size_t len);
int ssl_socket_recv_adapter(void *ctx, unsigned char *buf, size_t len);
// Frees the Mbed TLS state of a socket (idempotent: the structures stay initialised and empty).
void ssl_socket_free_tls(ssl_sslsocket_obj_t *self);
// Raises the exception for a Mbed TLS (or wrapped object's) error code.
QN_NORETURN void mbedtls_raise_error(int err);
