// The state of an ssl.SSLContext: settings and the buffers of authorities and own certificate it hands to
// every TLS socket it wraps.
#pragma once
#include <stddef.h>
#include <mbedtls/ssl.h>
#include "py/obj.h"

typedef struct {
    const byte *buf;  // the bytes, followed by a zero byte (PEM text as Mbed TLS wants it)
    size_t len;       // without the zero byte
    int typecode;
} ssl_buffer_t;

typedef struct _ssl_sslcontext_obj_t {
    qn_obj_base_t base;
    bool check_name;
    bool use_global_ca_store;
    const byte *cacert_buf;  // load_verify_locations(cadata=...), zero-terminated, or null
    size_t cacert_bytes;     // including the zero byte; 0 = none
    void (*crt_bundle_attach)(mbedtls_ssl_config *conf);
    ssl_buffer_t cert_buf;
    ssl_buffer_t key_buf;
    int verify_mode;  // SSL_CERT_*: how a peer's certificate is checked when there are authorities
    bool verify_mode_set;  // until set, a server asks for a client certificate without demanding one
} ssl_sslcontext_obj_t;

// verify_mode values (as CPython's ssl.CERT_*).
enum { SSL_CERT_NONE = 0, SSL_CERT_OPTIONAL = 1, SSL_CERT_REQUIRED = 2 };
