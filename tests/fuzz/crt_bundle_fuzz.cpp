// libFuzzer target for the certificate bundle: the first byte picks what the rest is.
//   even: a bundle blob, indexed, then searched by the verification callback for a certificate whose issuer
//         name and signature are cut from the blob's own bytes (so names that exist are found);
//   odd:  a peer certificate in DER, verified against the built-in bundle through the callback.
// Refusals are fine; ASan and UBSan catch reads outside the blob or the certificate.
#include <stdint.h>
#include <string.h>
#include <mbedtls/x509_crt.h>
#include "py/interpreter.h"
#include "shared-module/ssl/crt_bundle.h"
#include "tests/fuzz/fresh_interpreter.h"

alignas(16) static byte heap[64 * 1024];
alignas(16) static byte pystack[KORVY_PYSTACK_SIZE_DEFAULT];

static void fuzz_blob(const uint8_t *data, size_t size) {
    if (crt_bundle_init(data, size) != 0 || size < 8) {
        return;
    }
    // A certificate made by hand: issuer = bytes 6.. of the blob (often an entry's name), the signature and
    // the signed part the rest.
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    size_t name_len = data[4] % (size - 6) + 1;
    crt.issuer_raw.p = (unsigned char *)data + 6;
    crt.issuer_raw.len = name_len;
    crt.tbs.p = (unsigned char *)data;
    crt.tbs.len = size;
    crt.sig.p = (unsigned char *)data + 6;
    crt.sig.len = size - 6;
    crt.sig_md = (data[5] & 1) ? MBEDTLS_MD_SHA256 : MBEDTLS_MD_SHA1;
    crt.sig_pk = (data[5] & 2) ? MBEDTLS_PK_ECDSA : MBEDTLS_PK_RSA;
    uint32_t flags = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    crt_verify_callback(nullptr, &crt, 0, &flags);
    // The hand-made certificate owns none of these bytes: nothing to free.
}

static void fuzz_certificate(const uint8_t *data, size_t size) {
    if (crt_bundle_init(x509_crt_bundle, x509_crt_bundle_len) != 0) {
        __builtin_trap();
    }
    mbedtls_x509_crt crt;
    mbedtls_x509_crt_init(&crt);
    if (mbedtls_x509_crt_parse_der(&crt, data, size) == 0) {
        mbedtls_x509_crt no_authorities;
        mbedtls_x509_crt_init(&no_authorities);
        uint32_t flags = 0;
        mbedtls_x509_crt_verify(&crt, &no_authorities, nullptr, nullptr, &flags, crt_verify_callback, nullptr);
        mbedtls_x509_crt_free(&no_authorities);
    }
    mbedtls_x509_crt_free(&crt);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    start_fresh_interpreter(QN_INTERP_FULL, heap, sizeof(heap), pystack, sizeof(pystack));
    if (data[0] % 2 == 0) {
        fuzz_blob(data + 1, size - 1);
    } else {
        fuzz_certificate(data + 1, size - 1);
    }
    qn_interp_stop();
    return 0;
}
