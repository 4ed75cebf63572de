// SSLContext's operations: the choice of authorities (the built-in bundle or PEM text), the own certificate
// and key, and wrapping a socket-like object into a TLS socket.
#include <string.h>
#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/ssl/SSLContext.h"
#include "shared-bindings/ssl/SSLSocket.h"
#include "shared-module/ssl/crt_bundle.h"
#include "shared-module/ssl/tls_compat.h"

// Holds TLS settings and turns a socket-like object into a TLS socket. The setters only record
// choices; certificates and keys are parsed in wrap_socket, where setup_tls applies them to the
// new socket's own Mbed TLS structures. Authorities come from the built-in bundle or from loaded
// PEM text, and choosing one clears the other. Later changes therefore reach only sockets wrapped
// afterwards, including those a listening socket accepts, since accept wraps with the same
// context.
void common_hal_ssl_sslcontext_construct(ssl_sslcontext_obj_t *self) {
    if (tls_crypto_init() != 0) {
        qn_raise_RuntimeError_varg(QN_ERROR_TEXT("%q init failed"), QN_QSTR_ssl);
    }
    // Written directly, not through the setter, which would set verify_mode_set and end the
    // server's softer default.
    self->verify_mode = SSL_CERT_REQUIRED;
    common_hal_ssl_sslcontext_set_default_verify_paths(self);
}

void common_hal_ssl_sslcontext_set_default_verify_paths(ssl_sslcontext_obj_t *self) {
    self->use_global_ca_store = true;
    self->crt_bundle_attach = crt_bundle_attach;
    self->cacert_buf = nullptr;
    self->cacert_bytes = 0;
}

// A zero-terminated copy on the heap, owned by the context.
static const byte *copy_with_zero(const void *data, size_t len) {
    byte *copy = m_new(byte, len + 1);
    memcpy(copy, data, len);
    copy[len] = 0;
    return copy;
}

void common_hal_ssl_sslcontext_load_verify_locations(ssl_sslcontext_obj_t *self, qn_obj_t cadata) {
    size_t len;
    const char *text = qn_obj_str_get_data(cadata, &len);
    self->use_global_ca_store = false;
    self->crt_bundle_attach = nullptr;
    self->cacert_buf = copy_with_zero(text, len);
    // The count includes the zero byte, which Mbed TLS needs to recognise PEM.
    self->cacert_bytes = len + 1;
}

// Here len leaves the zero byte out and setup_tls adds it: 1200 bytes of text are parsed with
// length 1201. Certificate and key are set together, which is why setup_tls tests cert_buf alone.
void common_hal_ssl_sslcontext_load_cert_chain(ssl_sslcontext_obj_t *self, const qn_buffer_info_t *cert,
                                               const qn_buffer_info_t *key) {
    self->cert_buf = {copy_with_zero(cert->buf, cert->len), cert->len, cert->typecode};
    self->key_buf = {copy_with_zero(key->buf, key->len), key->len, key->typecode};
}

int common_hal_ssl_sslcontext_get_verify_mode(ssl_sslcontext_obj_t *self) {
    return self->verify_mode;
}

// The mode indexes a three-entry table in setup_tls, so it must be 0 to 2. Setting it counts as
// explicit even when the value stays the same.
void common_hal_ssl_sslcontext_set_verify_mode(ssl_sslcontext_obj_t *self, int mode) {
    self->verify_mode = mode;
    self->verify_mode_set = true;
}

bool common_hal_ssl_sslcontext_get_check_hostname(ssl_sslcontext_obj_t *self) {
    return self->check_name;
}

void common_hal_ssl_sslcontext_set_check_hostname(ssl_sslcontext_obj_t *self, bool value) {
    self->check_name = value;
}

// The wrapped object's method name into args[0..1] (function and self); a missing one raises AttributeError.
static void bind_method(qn_obj_t sock, qstr name, qn_obj_t *args) {
    qn_load_method(sock, name, args);
}

// Steps 3 to 7 of wrapping: 0, or the Mbed TLS code of the first failure.
static int setup_tls(ssl_sslsocket_obj_t *o, ssl_sslcontext_obj_t *self, bool server_side, const char *server_hostname) {
    int ret = mbedtls_ssl_config_defaults(&o->conf, server_side ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                          MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (ret != 0) {
        return ret;
    }
    tls_conf_rng(&o->conf);
    // A client insists on a verified server; a server asks for a client certificate but does not demand one
    // unless verify_mode says so.
    static const int authmodes[] = {MBEDTLS_SSL_VERIFY_NONE, MBEDTLS_SSL_VERIFY_OPTIONAL, MBEDTLS_SSL_VERIFY_REQUIRED};
    // With untouched settings verify_mode is 2, which gives a client VERIFY_REQUIRED but a server
    // VERIFY_OPTIONAL; after an explicit 2 both get VERIFY_REQUIRED.
    int verify_mode = server_side && !self->verify_mode_set ? MBEDTLS_SSL_VERIFY_OPTIONAL : authmodes[self->verify_mode];
    if (self->crt_bundle_attach != nullptr) {
        mbedtls_ssl_conf_authmode(&o->conf, verify_mode);
        self->crt_bundle_attach(&o->conf);
    } else if (self->cacert_buf != nullptr && self->cacert_bytes > 1) {
        ret = mbedtls_x509_crt_parse(&o->cacert, self->cacert_buf, self->cacert_bytes);
        // A positive result counts certificates that could not be parsed, so one bad entry among
        // several fails the whole text.
        if (ret != 0) {
            return ret < 0 ? tls_error_code(ret) : MBEDTLS_ERR_X509_BAD_INPUT_DATA;
        }
        mbedtls_ssl_conf_authmode(&o->conf, verify_mode);
        mbedtls_ssl_conf_ca_chain(&o->conf, &o->cacert, nullptr);
    } else {
        mbedtls_ssl_conf_authmode(&o->conf, MBEDTLS_SSL_VERIFY_NONE);
    }
    ret = mbedtls_ssl_setup(&o->ssl, &o->conf);
    if (ret != 0) {
        return ret;
    }
    if (server_hostname != nullptr) {
        ret = mbedtls_ssl_set_hostname(&o->ssl, server_hostname);
        if (ret != 0) {
            return ret;
        }
    }
    // The adapters get o back as their context and call its send_args and recv_into_args, so those
    // must be bound before any traffic.
    mbedtls_ssl_set_bio(&o->ssl, o, ssl_socket_send_adapter, ssl_socket_recv_adapter, nullptr);
    if (self->cert_buf.buf != nullptr) {
        // Key errors become TLS_ERR_INVALID_ARGUMENT and certificate errors
        // MBEDTLS_ERR_X509_BAD_INPUT_DATA, which mbedtls_raise_error reports as invalid key and
        // invalid cert. Lack of memory keeps its own code so that wrap_socket can retry.
        ret = tls_error_code(tls_pk_parse_key(&o->pkey, self->key_buf.buf, self->key_buf.len + 1));
        if (ret != 0) {
            return ret == TLS_ERR_INSUFFICIENT_MEMORY ? ret : TLS_ERR_INVALID_ARGUMENT;
        }
        ret = mbedtls_x509_crt_parse(&o->cert, self->cert_buf.buf, self->cert_buf.len + 1);
        if (ret != 0) {
            ret = tls_error_code(ret);
            return ret == TLS_ERR_INSUFFICIENT_MEMORY ? ret : MBEDTLS_ERR_X509_BAD_INPUT_DATA;
        }
        ret = mbedtls_ssl_conf_own_cert(&o->conf, &o->cert, &o->pkey);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

ssl_sslsocket_obj_t *common_hal_ssl_sslcontext_wrap_socket(ssl_sslcontext_obj_t *self, qn_obj_t sock,
                                                          bool server_side, const char *server_hostname) {
    qn_obj_t type[2];
    qn_load_method_maybe(sock, QN_QSTR_type, type);
    qn_int_t type_value;
    // The attribute must be a plain value, not a method (type[1] null), and the integer 1; this is
    // checked before anything is allocated.
    if (type[0] == QN_OBJ_NULL || type[1] != QN_OBJ_NULL || !qn_obj_get_int_maybe(type[0], &type_value) ||
        type_value != 1) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Invalid socket for TLS"));
    }
    ssl_sslsocket_obj_t *o = qn_obj_malloc_with_finaliser(ssl_sslsocket_obj_t, &ssl_sslsocket_type);
    // Until wrapping has succeeded the object owns nothing: its finaliser must leave the caller's socket be.
    o->closed = true;
    o->sock_open = false;
    o->poll_mask = 0;
    o->sock_obj = sock;
    o->ssl_context = self;
    // All five structures are initialised before setup_tls can fail, because ssl_socket_free_tls
    // frees every one of them whichever step failed.
    mbedtls_ssl_init(&o->ssl);
    mbedtls_ssl_config_init(&o->conf);
    mbedtls_x509_crt_init(&o->cacert);
    mbedtls_x509_crt_init(&o->cert);
    mbedtls_pk_init(&o->pkey);
    // Each array holds function and self, with the slots after them filled at call time. All nine
    // methods must exist, even those a client never uses.
    bind_method(sock, QN_QSTR_accept, o->accept_args);
    bind_method(sock, QN_QSTR_bind, o->bind_args);
    bind_method(sock, QN_QSTR_close, o->close_args);
    bind_method(sock, QN_QSTR_connect, o->connect_args);
    bind_method(sock, QN_QSTR_listen, o->listen_args);
    bind_method(sock, QN_QSTR_recv_into, o->recv_into_args);
    bind_method(sock, QN_QSTR_send, o->send_args);
    bind_method(sock, QN_QSTR_settimeout, o->settimeout_args);
    bind_method(sock, QN_QSTR_setsockopt, o->setsockopt_args);
    int ret = setup_tls(o, self, server_side, server_hostname);
    if (ret == TLS_ERR_INSUFFICIENT_MEMORY) {
        // A connection's buffers are large: let the collector finalise TLS sockets nobody holds, then retry.
        ssl_socket_free_tls(o);
        gc_collect();
        // ssl_socket_free_tls left the structures initialised, so setup starts over from the
        // defaults. This is the only retry; a second shortage is raised.
        ret = setup_tls(o, self, server_side, server_hostname);
    }
    if (ret != 0) {
        ssl_socket_free_tls(o);
        mbedtls_raise_error(ret);
    }
    // From here close acts on both the TLS state and the wrapped socket.
    o->closed = false;
    o->sock_open = true;
    return o;
}
