// The certificate bundle: the built-in one's format and order, the index's refusal of malformed blobs, and
// the verification callback over a bundle the generator makes from a test root (certificates by openssl).
#include <errno.h>
#include <stdlib.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>
#include "platform/log.h"
#include "shared-module/ssl/crt_bundle.h"
#include "support/interp_fixture.h"

typedef std::vector<uint8_t> bytes_t;

// Set once by SetUpTestSuite, then used by parsed_cert and the tests to find the generated files;
// TearDownTestSuite deletes the directory.
static std::string cert_dir;

// A file that cannot be opened gives an empty vector, not an error, so the failure shows only when
// the caller parses the contents.
static bytes_t read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Appends a 16-bit value with the high byte first, the order get16 reads: 201 becomes the bytes 0,
// 201. Higher bits are dropped, so counts and lengths must stay below 65536.
static void put16(bytes_t &b, size_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}

static size_t get16(const uint8_t *p) {
    return (size_t)(p[0] << 8 | p[1]);
}

// A blob of (name, key) entries, in the order given.
static bytes_t blob_of(const std::vector<std::pair<bytes_t, bytes_t>> &entries) {
    // The layout is a count, then for each entry the name length, the key length, the name and the
    // key. One entry of "nnn" and "kk" gives 0 1, 0 3, 0 2 and five bytes of data, 11 in all.
    // Nothing is sorted here, so callers must pass the entries in order.
    bytes_t b;
    put16(b, entries.size());
    for (auto &[name, key] : entries) {
        put16(b, name.size());
        put16(b, key.size());
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), key.begin(), key.end());
    }
    return b;
}

// Owns a parsed certificate and frees it on destruction, so it must not be copied: both copies
// would free the same data. The two accessors return the raw DER name and key, the form in which a
// bundle stores them.
struct parsed_cert {
    mbedtls_x509_crt crt;
    explicit parsed_cert(const std::string &name) {
        mbedtls_x509_crt_init(&crt);
        bytes_t pem = read_file(cert_dir + "/" + name + ".pem");
        // Mbed TLS recognises PEM only when the buffer ends with a NUL that is included in the
        // length.
        pem.push_back(0);
        EXPECT_EQ(mbedtls_x509_crt_parse(&crt, pem.data(), pem.size()), 0) << name;
    }
    ~parsed_cert() { mbedtls_x509_crt_free(&crt); }
    bytes_t subject() const { return bytes_t(crt.subject_raw.p, crt.subject_raw.p + crt.subject_raw.len); }
    bytes_t public_key() {
        unsigned char buf[1024];
        int len = mbedtls_pk_write_pubkey_der(&crt.pk, buf, sizeof(buf));  // written at the buffer's end
        // The DER writer fills the buffer backwards from its end, so the key is the last len
        // bytes: a key of 294 bytes starts at offset 730 of the 1024.
        return bytes_t(buf + sizeof(buf) - len, buf + sizeof(buf));
    }
};

class CrtBundleTest : public InterpreterTest<64 * 1024> {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/crt_bundle_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        cert_dir = tmpl;
        std::string make = std::string(KV_SOURCE_DIR "/tests/tls/make_test_certs.sh ") + cert_dir;
        ASSERT_EQ(system(make.c_str()), 0);
        // Only ca.pem goes into the test bundle, so chains that end at other_ca have no root in
        // it.
        std::string gen = std::string("python3 " KV_SOURCE_DIR "/tools/gen_crt_bundle.py --bin ") + cert_dir +
                          "/test_bundle.bin " + cert_dir + "/ca.pem > /dev/null";
        ASSERT_EQ(system(gen.c_str()), 0);
    }

    static void TearDownTestSuite() {
        std::string rm = "rm -rf " + cert_dir;
        EXPECT_EQ(system(rm.c_str()), 0);
    }

    // Mbed TLS's verification of the named certificate with no trusted authority but the callback.
    int verify(const std::string &name, uint32_t *flags) {
        parsed_cert leaf(name);
        mbedtls_x509_crt no_authorities;
        mbedtls_x509_crt_init(&no_authorities);
        // With an empty authority list Mbed TLS marks the chain as not trusted, and it passes only
        // if the callback clears that flag. The two null arguments mean that no revocation list
        // and no host name are checked.
        int ret = mbedtls_x509_crt_verify(&leaf.crt, &no_authorities, nullptr, nullptr, flags, crt_verify_callback,
                                          nullptr);
        mbedtls_x509_crt_free(&no_authorities);
        return ret;
    }
};

TEST_F(CrtBundleTest, BuiltInBundleHoldsSortedAuthoritiesWithParsableKeys) {
    const uint8_t *blob = x509_crt_bundle;
    size_t count = get16(blob);
    EXPECT_GE(count, 100u);  // a current public root store
    EXPECT_LE(count, (size_t)CRT_BUNDLE_MAX_CERTS);
    const uint8_t *p = blob + 2;
    const uint8_t *end = blob + x509_crt_bundle_len;
    bytes_t previous;
    for (size_t i = 0; i < count; i++) {
        // The header must be known to lie inside the blob before its lengths are read, and the
        // lengths must be checked before the name and key are used. An ASSERT stops the walk,
        // since a wrong length would misplace every later entry.
        ASSERT_LE(p + 4, end) << "entry " << i;
        size_t name_len = get16(p), key_len = get16(p + 2);
        ASSERT_LE(p + 4 + name_len + key_len, end) << "entry " << i;
        bytes_t name(p + 4, p + 4 + name_len);
        EXPECT_EQ(name[0], 0x30) << "entry " << i << ": a name is a DER sequence";
        // Names must ascend, but neighbours may be equal because two roots can share a name. The
        // empty start value sorts before any real name, so the first entry passes.
        EXPECT_TRUE(std::lexicographical_compare(previous.begin(), previous.end(), name.begin(), name.end()) ||
                    (previous == name && i > 0))
            << "entry " << i << " is out of order";
        mbedtls_pk_context key;
        mbedtls_pk_init(&key);
        EXPECT_EQ(mbedtls_pk_parse_public_key(&key, p + 4 + name_len, key_len), 0) << "entry " << i;
        mbedtls_pk_free(&key);
        previous = name;
        p += 4 + name_len + key_len;
    }
    EXPECT_EQ(p, end) << "bytes after the last entry";
    ASSERT_EQ(crt_bundle_init(x509_crt_bundle, x509_crt_bundle_len), 0);
    EXPECT_EQ(crt_bundle_count(), count);
}

TEST_F(CrtBundleTest, MalformedBlobsAreRefused) {
    // Neither the name nor the key here is valid DER, yet the table below expects this blob to be
    // accepted: building the index checks the lengths and does not parse the contents.
    bytes_t one_entry = blob_of({{bytes_t(3, 'n'), bytes_t(2, 'k')}});
    bytes_t overrun = one_entry;
    // Bytes 0 and 1 are the count, 2 and 3 the name length, 4 and 5 the key length, so this turns
    // a key length of 2 into 9 with only two bytes left.
    overrun[5] = 9;  // key length beyond the blob
    bytes_t short_header = {0, 2, 0, 3, 0, 2, 'n', 'n', 'n', 'k', 'k', 0};  // a second entry without its header
    // The count of 201 is refused with its own error, although the blob has no room for that many
    // entries either.
    bytes_t too_many = {0, 201, 0, 0, 0, 0};
    // The order matters: the empty bundle must stay last because the checks after the loop rely on
    // it being the one loaded. Five zero bytes are refused while six are accepted as an empty
    // bundle.
    struct {
        bytes_t blob;
        int result;
        const char *log;
    } cases[] = {
        {{0, 0, 0, 0, 0}, -EINVAL, "x509-crt-bundle:Invalid certificate bundle\n"},
        {too_many, -E2BIG, ""},
        {overrun, -EINVAL, "x509-crt-bundle:Invalid certificate bundle\n"},
        {short_header, -EINVAL, "x509-crt-bundle:Invalid certificate bundle\n"},
        {one_entry, 0, ""},
        {{0, 0, 0, 0, 0, 0}, 0, ""},
    };
    for (auto &c : cases) {
        sim_log_clear();
        EXPECT_EQ(crt_bundle_init(c.blob.data(), c.blob.size()), c.result);
        EXPECT_EQ(std::string(sim_log_text()), c.log);
    }
    EXPECT_EQ(crt_bundle_count(), 0u);  // the last, empty bundle
    uint32_t flags = 0;
    sim_log_clear();
    EXPECT_NE(verify("server", &flags), 0);
    EXPECT_EQ(std::string(sim_log_text()), "x509-crt-bundle:No certificates in bundle\n");
}

TEST_F(CrtBundleTest, GeneratedTestBundleVerifiesOnlyChainsUnderItsRoot) {
    bytes_t blob = read_file(cert_dir + "/test_bundle.bin");
    ASSERT_EQ(crt_bundle_init(blob.data(), blob.size()), 0);
    ASSERT_EQ(crt_bundle_count(), 1u);
    uint32_t flags = 0;
    EXPECT_EQ(verify("server", &flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(verify("client", &flags), 0);

    sim_log_clear();
    EXPECT_NE(verify("other_server", &flags), 0);
    EXPECT_TRUE(flags & MBEDTLS_X509_BADCERT_NOT_TRUSTED);
    EXPECT_EQ(std::string(sim_log_text()), "x509-crt-bundle:Failed to verify certificate\n");

    // An expired certificate under the root: a problem the bundle cannot cure, so the callback leaves it be.
    EXPECT_NE(verify("expired_server", &flags), 0);
    // Equality shows that both bits stay set: the callback does not clear the missing trust when
    // the certificate also has expired.
    EXPECT_EQ(flags, (uint32_t)(MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_NOT_TRUSTED));

    // A SHA-1 signature: the root matches and verifies, but the weak-hash flag stays and fails the chain.
    EXPECT_NE(verify("sha1_server", &flags), 0);
    // The absence of the not-trusted bit proves that the root was found and its key accepted,
    // leaving only the hash complaint.
    EXPECT_EQ(flags, (uint32_t)MBEDTLS_X509_BADCERT_BAD_MD);
}

TEST_F(CrtBundleTest, IssuerMustMatchNameAndKeyExactly) {
    parsed_cert ca("ca");
    parsed_cert other("other_ca");
    bytes_t name = ca.subject();
    // One byte shorter than the real name, so a comparison over the shorter length alone would
    // wrongly match.
    bytes_t prefix(name.begin(), name.end() - 1);
    struct {
        const char *what;
        bytes_t blob;
        bool trusted;
    } cases[] = {
        {"the root itself", blob_of({{name, ca.public_key()}}), true},
        {"a root named by a prefix of the issuer", blob_of({{prefix, ca.public_key()}}), false},
        {"the issuer's name with another key", blob_of({{name, other.public_key()}}), false},
        // Sorted neighbours of the same name: the one whose key verifies is found.
        {"two roots of one name", blob_of({{other.subject(), other.public_key()}, {name, other.public_key()},
                                           {name, ca.public_key()}}),
         true},
    };
    for (auto &c : cases) {
        // Comparing the pointers works because c refers to an element of the same array.
        if (c.what == cases[3].what && other.subject() > name) {
            continue;  // the fixture's names sort the other way: this blob would be out of order
        }
        ASSERT_EQ(crt_bundle_init(c.blob.data(), c.blob.size()), 0) << c.what;
        uint32_t flags = 0;
        EXPECT_EQ(verify("server", &flags) == 0, c.trusted) << c.what;
    }
}

TEST_F(CrtBundleTest, IndexDoesNotOutliveTheHeap) {
    ASSERT_EQ(crt_bundle_init(x509_crt_bundle, x509_crt_bundle_len), 0);
    EXPECT_GT(crt_bundle_count(), 0u);
    // Restarts the interpreter inside the test, discarding the heap that held the index. The
    // framework's own TearDown then pairs with this second SetUp, so the two calls must stay
    // together and in this order.
    TearDown();
    SetUp();
    EXPECT_EQ(crt_bundle_count(), 0u);
    uint32_t flags = 0;
    EXPECT_NE(verify("server", &flags), 0);  // no index: nothing is trusted
}
