// The firmware's bundle of root certificate authorities (a read-only blob: count, then entries of subject
// name and public key sorted by name) and the verification callback that trusts a peer certificate signed
// by one of them.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

// The generated blob (tools/gen_crt_bundle.py).
extern const uint8_t x509_crt_bundle[];
extern const size_t x509_crt_bundle_len;

#define CRT_BUNDLE_MAX_CERTS 200

// Builds the index of a blob into tracked heap memory: 0, or -EINVAL (a malformed blob), -E2BIG (too many
// entries), -ENOMEM. A previous index is freed.
int crt_bundle_init(const uint8_t *blob, size_t size);
// Frees the index (it is also dropped with the heap at the end of a run).
void crt_bundle_free(void);
// Number of authorities in the current index (0 when there is none).
size_t crt_bundle_count(void);

// Makes conf trust the built-in bundle: builds the index on first use in this run, installs an empty
// authority chain and the verification callback. Without an index no callback is installed, so
// verification then fails.
void crt_bundle_attach(mbedtls_ssl_config *conf);

// Mbed TLS's per-certificate verification hook: clears the not-trusted flag of a certificate whose issuer is
// in the bundle and whose signature that authority's key verifies; else -0x3000.
int crt_verify_callback(void *data, mbedtls_x509_crt *crt, int depth, uint32_t *flags);
