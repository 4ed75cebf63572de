// What differs between the versions of Mbed TLS the ssl module builds on: crypto start-up, the random
// generator a TLS configuration needs, key parsing, private struct fields and the error codes for lack of
// memory and bad keys. Keyed on MBEDTLS_VERSION_NUMBER, so the rest of the module reads the same on each.
#pragma once
#include <mbedtls/version.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#ifndef MBEDTLS_PRIVATE
#define MBEDTLS_PRIVATE(member) member  // 2.x: every field is public
#endif

// The crypto layer's codes (the PSA numbers), which the module raises as MemoryError and "invalid key".
#define TLS_ERR_INSUFFICIENT_MEMORY (-141)
#define TLS_ERR_INVALID_ARGUMENT (-135)

// Starts the crypto layer (psa_crypto_init) and, where the library needs one, the deterministic random
// generator seeded from the board's entropy source. 0 or a Mbed TLS / PSA error code; safe to call again.
int tls_crypto_init(void);

// Gives a TLS configuration the random generator started by tls_crypto_init.
void tls_conf_rng(mbedtls_ssl_config *conf);

// Parses a private key (PEM with its terminating zero byte counted in len, or DER), no password.
int tls_pk_parse_key(mbedtls_pk_context *pk, const unsigned char *key, size_t len);

// A result from Mbed TLS with its version's out-of-memory and bad-input codes of keys turned into the
// crypto layer's; other codes pass unchanged.
int tls_error_code(int ret);
