// The certificate bundle's index (one pointer per authority, in tracked heap memory) and the verification
// callback: bisection by issuer name, then the certificate's signature checked with the stored key.
#include "shared-module/ssl/crt_bundle.h"
#include <errno.h>
#include <string.h>
#include <mbedtls/md.h>
#include <mbedtls/pk.h>
#include "platform/log.h"
#include "py/misc.h"
#include "py/qnstate.h"
#include "shared-module/ssl/tls_compat.h"

#define BUNDLE_HEADER_LEN 2
#define ENTRY_HEADER_LEN 4
#define ERR_VERIFY_FAILED (-0x3000)  // Mbed TLS's X.509 "certificate verification failed" family
#define INDEX_MAGIC 0x6b764342u

// The index block: its header tells a block of this run's heap from stale memory of an earlier one.
typedef struct {
    uint32_t magic;
    const uint8_t *blob;
    size_t num_certs;
    const uint8_t *crts[];  // each entry's start in the blob
} crt_index_t;

static crt_index_t *s_crt_bundle;

static uint16_t be16(const uint8_t *p) {
    return (uint16_t)((p[0] << 8) | p[1]);
}

// The index lives in the interpreter heap, which is torn down after every run: it is only used while its
// block is still on this run's list of tracked allocations.
static crt_index_t *current_index(void) {
    if (s_crt_bundle == nullptr) {
        return nullptr;
    }
    for (void **node = (void **)qn_state_ctx.vm.m_tracked_head; node != nullptr; node = (void **)node[1]) {
        if ((void *)(node + 2) == (void *)s_crt_bundle) {
            return s_crt_bundle->magic == INDEX_MAGIC ? s_crt_bundle : nullptr;
        }
    }
    s_crt_bundle = nullptr;  // an earlier run's heap: gone
    return nullptr;
}

static int invalid_bundle(crt_index_t *index) {
    printk("x509-crt-bundle:Invalid certificate bundle\n");
    m_tracked_free(index);
    return -EINVAL;
}

int crt_bundle_init(const uint8_t *blob, size_t size) {
    if (size < 6) {
        return invalid_bundle(nullptr);
    }
    size_t num_certs = be16(blob);
    if (num_certs > CRT_BUNDLE_MAX_CERTS) {
        return -E2BIG;
    }
    crt_index_t *index = (crt_index_t *)m_tracked_calloc(1, sizeof(crt_index_t) + num_certs * sizeof(uint8_t *));
    if (index == nullptr) {
        printk("x509-crt-bundle:Unable to allocate memory for bundle\n");
        return -ENOMEM;
    }
    const uint8_t *p = blob + BUNDLE_HEADER_LEN;
    const uint8_t *end = blob + size;
    for (size_t i = 0; i < num_certs; i++) {
        if ((size_t)(end - p) < ENTRY_HEADER_LEN) {
            return invalid_bundle(index);
        }
        index->crts[i] = p;
        size_t entry_len = ENTRY_HEADER_LEN + (size_t)be16(p) + be16(p + 2);
        if (entry_len > (size_t)(end - p)) {
            return invalid_bundle(index);
        }
        p += entry_len;
    }
    crt_bundle_free();
    index->magic = INDEX_MAGIC;
    index->blob = blob;
    index->num_certs = num_certs;
    s_crt_bundle = index;
    return 0;
}

void crt_bundle_free(void) {
    crt_index_t *index = current_index();
    if (index != nullptr) {
        m_tracked_free(index);
    }
    s_crt_bundle = nullptr;
}

size_t crt_bundle_count(void) {
    crt_index_t *index = current_index();
    return index == nullptr ? 0 : index->num_certs;
}

// Name order of the blob: unsigned bytes, a name that is a prefix of another sorting first.
static int compare_name(const uint8_t *name, size_t name_len, const uint8_t *entry) {
    size_t entry_len = be16(entry);
    int cmp = memcmp(name, entry + ENTRY_HEADER_LEN, name_len < entry_len ? name_len : entry_len);
    if (cmp != 0) {
        return cmp;
    }
    return name_len < entry_len ? -1 : name_len > entry_len ? 1 : 0;
}

static int crt_check_signature(mbedtls_x509_crt *child, const uint8_t *pub_key, size_t pub_key_len) {
    mbedtls_pk_context parent_key;
    mbedtls_pk_init(&parent_key);
    int ret = mbedtls_pk_parse_public_key(&parent_key, pub_key, pub_key_len);
    if (ret != 0) {
        printk("x509-crt-bundle:PK parse failed with error %X\n", ret);
        mbedtls_pk_free(&parent_key);
        return ret;
    }
    mbedtls_md_type_t md_type = child->MBEDTLS_PRIVATE(sig_md);
    const mbedtls_md_info_t *md_info = mbedtls_md_info_from_type(md_type);
    unsigned char hash[MBEDTLS_MD_MAX_SIZE];
    ret = md_info == nullptr ? MBEDTLS_ERR_MD_BAD_INPUT_DATA
                             : mbedtls_md(md_info, child->tbs.p, child->tbs.len, hash);
    if (ret != 0) {
        printk("x509-crt-bundle:Internal mbedTLS error %X\n", ret);
        mbedtls_pk_free(&parent_key);
        return ret;
    }
    ret = mbedtls_pk_verify_ext(child->MBEDTLS_PRIVATE(sig_pk), child->MBEDTLS_PRIVATE(sig_opts), &parent_key, md_type,
                                hash, mbedtls_md_get_size(md_info), child->MBEDTLS_PRIVATE(sig).p,
                                child->MBEDTLS_PRIVATE(sig).len);
    if (ret != 0) {
        printk("x509-crt-bundle:PK verify failed with error %X\n", ret);
    }
    mbedtls_pk_free(&parent_key);
    return ret;
}

static bool entry_signed(mbedtls_x509_crt *crt, const uint8_t *entry) {
    size_t name_len = be16(entry);
    return crt_check_signature(crt, entry + ENTRY_HEADER_LEN + name_len, be16(entry + 2)) == 0;
}

int crt_verify_callback(void *data, mbedtls_x509_crt *crt, int depth, uint32_t *flags) {
    const uint32_t problems = *flags & ~(uint32_t)MBEDTLS_X509_BADCERT_BAD_MD;
    if (problems != MBEDTLS_X509_BADCERT_NOT_TRUSTED) {
        return 0;  // trusted as it is, or a problem the bundle cannot cure
    }
    crt_index_t *index = current_index();
    if (index == nullptr || index->num_certs == 0) {
        printk("x509-crt-bundle:No certificates in bundle\n");
        return ERR_VERIFY_FAILED;
    }
    const uint8_t *issuer = crt->issuer_raw.p;
    size_t issuer_len = crt->issuer_raw.len;
    int start = 0;
    int end = (int)index->num_certs - 1;
    int middle = end / 2;
    while (start <= end) {
        int cmp = compare_name(issuer, issuer_len, index->crts[middle]);
        if (cmp == 0) {
            // Authorities may share a name (a renewed key): try each entry of that name.
            int first = middle;
            while (first > 0 && compare_name(issuer, issuer_len, index->crts[first - 1]) == 0) {
                first--;
            }
            for (int i = first; i < (int)index->num_certs && compare_name(issuer, issuer_len, index->crts[i]) == 0; i++) {
                if (entry_signed(crt, index->crts[i])) {
                    *flags &= ~(uint32_t)MBEDTLS_X509_BADCERT_NOT_TRUSTED;  // a weak-hash flag stays
                    return 0;
                }
            }
            break;
        }
        if (cmp < 0) {
            end = middle - 1;
        } else {
            start = middle + 1;
        }
        middle = (start + end) / 2;
    }
    printk("x509-crt-bundle:Failed to verify certificate\n");
    return ERR_VERIFY_FAILED;
}

void crt_bundle_attach(mbedtls_ssl_config *conf) {
    crt_index_t *index = current_index();
    if (index == nullptr || index->blob != x509_crt_bundle) {
        crt_bundle_init(x509_crt_bundle, x509_crt_bundle_len);
    }
    // An empty chain: Mbed TLS then reports the peer's top certificate as untrusted to the callback instead
    // of failing before it.
    static mbedtls_x509_crt empty_chain;
    static bool empty_chain_ready;
    if (!empty_chain_ready) {
        mbedtls_x509_crt_init(&empty_chain);
        empty_chain_ready = true;
    }
    mbedtls_ssl_conf_ca_chain(conf, &empty_chain, nullptr);
    if (current_index() != nullptr) {
        mbedtls_ssl_conf_verify(conf, crt_verify_callback, nullptr);
    }
}
