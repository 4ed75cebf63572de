// Interned strings: names stand for small numbers; built-in names are constant pools in the image,
// names first seen in a run go to dynamic pools on the collected heap.
#pragma once
#include "py/qnconfig.h"

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;
typedef uint16_t qstr_offset_t;

// QN_QSTR_<name> for every built-in name, and QN_QSTR_number_of; generated at build time.
#include "genhdr/qstrdefs.generated.h"

// A constant pool keeps its texts in blob (entry i at offsets[i], len + 1 offsets); a dynamic pool has no
// blob and one text pointer per entry in qstrs, with hashes and lengths after them in the same heap block.
typedef struct _qstr_pool_t {
    const struct _qstr_pool_t *prev;  // the older pool, searched next
    size_t total_prev_len : 31;       // entries in all older pools: the number of entry 0
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    const qstr_hash_t *hashes;
    const qstr_len_t *lengths;
    const char *blob;
    const qstr_offset_t *offsets;
    const char *qstrs[];
} qstr_pool_t;

extern const qstr_pool_t qn_qstr_const_pool_static;
extern const qstr_pool_t qn_qstr_const_pool;

#define QSTR_MAX_LEN (255)

// Hashes are small-int wide (what hash() answers for a str); the pools keep only the low byte of each, to
// reject most entries without comparing text.
#define QSTR_HASH_MASK ((size_t)0x3fffffff)
static inline qstr_hash_t qstr_hash_byte(size_t hash) {
    return (hash & 0xff) != 0 ? (qstr_hash_t)hash : 1;
}

void qstr_init(void);
void qstr_reset(void);  // back to the constant pools: every number from QN_QSTRnumber_of on is invalid
size_t qstr_compute_hash(const byte *data, size_t len);
qstr qstr_find_strn(const char *str, size_t str_len);  // 0 when not interned; never allocates
// The same with the text's hash (qstr_compute_hash) already known.
qstr qstr_find_strn_hashed(const char *str, size_t str_len, size_t hash);
// The hash of a text from the hash of its first part and the remaining bytes; 0 when it cannot be
// derived (the first part's hash must then be computed over the whole text).
size_t qstr_extend_hash(size_t prefix_hash, const byte *data, size_t len);
qstr qstr_from_str(const char *str);
qstr qstr_from_strn(const char *str, size_t len);  // copies the bytes; RuntimeError above 255 bytes
size_t qstr_hash(qstr q);  // the full hash, as qstr_compute_hash gives for the text
size_t qstr_len(qstr q);
const char *qstr_str(qstr q);
const byte *qstr_data(qstr q, size_t *len);
// Built-in numbers (below QN_QSTRnumber_of) resolve in the constant pools even before qstr_init.
