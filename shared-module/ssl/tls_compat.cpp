// Mbed TLS version differences behind tls_compat.h: 2.x needs a CTR-DRBG for TLS and has its own error
// codes for allocation failures and bad keys; 3.x still needs the generator and passes it to key parsing;
// from 4.0 the crypto layer is the generator.
#include "shared-module/ssl/tls_compat.h"
#include <psa/crypto.h>
#include "platform/entropy.h"

#if MBEDTLS_VERSION_NUMBER < 0x04000000
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/x509.h>

static mbedtls_ctr_drbg_context drbg;
static bool drbg_seeded;

// The DRBG's entropy: the board's cryptographic source.
static int board_entropy(void *unused, unsigned char *buf, size_t len) {
    return sys_csrand_get(buf, len) == 0 ? 0 : MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED;
}

int tls_crypto_init(void) {
    psa_status_t status = psa_crypto_init();
    if (status != PSA_SUCCESS) {
        return (int)status;
    }
    if (!drbg_seeded) {
        mbedtls_ctr_drbg_init(&drbg);
        static const unsigned char personal[] = "korvane-ssl";
        int ret = mbedtls_ctr_drbg_seed(&drbg, board_entropy, nullptr, personal, sizeof(personal) - 1);
        if (ret != 0) {
            mbedtls_ctr_drbg_free(&drbg);
            return ret;
        }
        drbg_seeded = true;
    }
    return 0;
}

void tls_conf_rng(mbedtls_ssl_config *conf) {
    mbedtls_ssl_conf_rng(conf, mbedtls_ctr_drbg_random, &drbg);
}

int tls_pk_parse_key(mbedtls_pk_context *pk, const unsigned char *key, size_t len) {
#if MBEDTLS_VERSION_NUMBER < 0x03000000
    return mbedtls_pk_parse_key(pk, key, len, nullptr, 0);
#else
    return mbedtls_pk_parse_key(pk, key, len, nullptr, 0, mbedtls_ctr_drbg_random, &drbg);
#endif
}

int tls_error_code(int ret) {
    switch (ret) {
        case MBEDTLS_ERR_SSL_ALLOC_FAILED:
        case MBEDTLS_ERR_PK_ALLOC_FAILED:
        case MBEDTLS_ERR_X509_ALLOC_FAILED:
        case MBEDTLS_ERR_MPI_ALLOC_FAILED:
            return TLS_ERR_INSUFFICIENT_MEMORY;
        case MBEDTLS_ERR_PK_BAD_INPUT_DATA:
            return TLS_ERR_INVALID_ARGUMENT;
        default:
            return ret;
    }
}

#else  // 4.x: PSA is the random source and the error space

int tls_crypto_init(void) {
    return (int)psa_crypto_init();
}

void tls_conf_rng(mbedtls_ssl_config *conf) {
}

int tls_pk_parse_key(mbedtls_pk_context *pk, const unsigned char *key, size_t len) {
    return mbedtls_pk_parse_key(pk, key, len, nullptr, 0);
}

int tls_error_code(int ret) {
    return ret;
}
#endif
