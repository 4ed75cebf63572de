// Interned strings: lookup across the chain of pools and interning into dynamic pools on the collected
// heap. Relies on py/qnstate.h (last_pool and the text chunk), py/misc.h and py/objexcept.h (errors).
#include "py/qstr.h"
#include <stdlib.h>
#include <string.h>
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/qnstate.h"

#define QSTR_CHUNK_MIN (128)

void qstr_init(void) {
    qstr_reset();
}

void qstr_reset(void) {
    QN_STATE_VM(last_pool) = &qn_qstr_const_pool;
    QN_STATE_VM(qstr_last_chunk) = nullptr;
    QN_STATE_VM(qstr_last_alloc) = 0;
    QN_STATE_VM(qstr_last_used) = 0;
}

// Multiplying by 33 and XOR-ing a byte keep the low bits a function of the low bits, so the masked
// value is the same whatever the word size, and the pools' byte is the low byte of the full hash.
static inline size_t hash_bytes(size_t hash, const byte *data, size_t len) {
    for (const byte *top = data + len; data < top; data++) {
        hash = (hash * 33) ^ *data;
    }
    hash &= QSTR_HASH_MASK;
    // 0 marks a hash not yet computed (and the no-string entry), so no real string may hash to it.
    return hash == 0 ? 1 : hash;
}

size_t qstr_compute_hash(const byte *data, size_t len) {
    return hash_bytes(5381, data, len);
}

static inline const char *pool_text(const qstr_pool_t *pool, size_t i, size_t *len) {
    if (pool->blob != nullptr) {
        *len = (size_t)(pool->offsets[i + 1] - pool->offsets[i] - 1);
        return pool->blob + pool->offsets[i];
    }
    *len = pool->lengths[i];
    return pool->qstrs[i];
}

QN_NORETURN static void qstr_invalid_number(void) {
    abort();  // a number that was never given out: a programming error, not a Python error
}

static const qstr_pool_t *find_pool(qstr q, size_t *index) {
    // Built-in names never need the dynamic pools, so they resolve even with no interpreter.
    const qstr_pool_t *pool = q < QN_QSTRnumber_of ? &qn_qstr_const_pool : QN_STATE_VM(last_pool);
    while (q < pool->total_prev_len) {
        pool = pool->prev;
    }
    *index = q - pool->total_prev_len;
    if (QN_UNLIKELY(*index >= pool->len)) {
        qstr_invalid_number();
    }
    return pool;
}

// Byte order with a proper prefix first, as the sorted pool was generated.
static inline int compare_entry(const char *str, size_t len, const char *entry, size_t entry_len) {
    // Most probes differ in the first byte; memcmp is for the rest.
    if (entry_len != 0 && (byte)str[0] != (byte)entry[0]) {
        return (byte)str[0] < (byte)entry[0] ? -1 : 1;
    }
    int c = memcmp(str, entry, len < entry_len ? len : entry_len);
    if (c != 0) {
        return c;
    }
    return len < entry_len ? -1 : len > entry_len ? 1 : 0;
}

qstr qstr_find_strn(const char *str, size_t str_len) {
    if (str_len == 0) {
        return 1;
    }
    if (str_len > QSTR_MAX_LEN) {
        return 0;  // longer than any interned string can be
    }
    return qstr_find_strn_hashed(str, str_len, qstr_compute_hash((const byte *)str, str_len));
}

qstr qstr_find_strn_hashed(const char *str, size_t str_len, size_t hash) {
    if (str_len == 0) {
        return 1;
    }
    if (str_len > QSTR_MAX_LEN) {
        return 0;
    }
    for (const qstr_pool_t *pool = QN_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        if (pool->len == 0) {
            continue;  // a fresh dynamic pool, or an empty sorted pool: len - 1 would wrap
        }
        size_t lo = 0, hi = pool->len - 1;
        if (pool->is_sorted) {
            while (hi - lo > 1) {
                size_t mid = (lo + hi) / 2;
                size_t mid_len;
                const char *mid_text = pool_text(pool, mid, &mid_len);
                if (compare_entry(str, str_len, mid_text, mid_len) > 0) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
        }
        // The hash bytes are one array: memchr skips the entries that cannot match many at a time.
        const qstr_hash_t *hashes = pool->hashes;
        qstr_hash_t byte_hash = qstr_hash_byte(hash);
        for (size_t i = lo; i <= hi; i++) {
            const void *hit = memchr(hashes + i, byte_hash, hi + 1 - i);
            if (hit == nullptr) {
                break;
            }
            i = (size_t)((const qstr_hash_t *)hit - hashes);
            size_t len;
            const char *text = pool_text(pool, i, &len);
            if (len == str_len && memcmp(text, str, len) == 0) {
                return pool->total_prev_len + i;
            }
        }
    }
    return 0;
}

size_t qstr_extend_hash(size_t prefix_hash, const byte *data, size_t len) {
    // The prefix's hash carries on, unless it is the 1 that also stands for a computed 0.
    if (prefix_hash == 1) {
        return 0;
    }
    return hash_bytes(prefix_hash, data, len);
}

qstr qstr_from_str(const char *str) {
    return qstr_from_strn(str, strlen(str));
}

// Room for needed bytes of text in the current chunk, or a new chunk; raises when the heap has none.
static char *reserve_text(size_t needed) {
    byte *chunk = QN_STATE_VM(qstr_last_chunk);
    if (chunk != nullptr && QN_STATE_VM(qstr_last_used) + needed > QN_STATE_VM(qstr_last_alloc)) {
        if (m_realloc_maybe(chunk, QN_STATE_VM(qstr_last_alloc) + needed, false) != nullptr) {
            QN_STATE_VM(qstr_last_alloc) += needed;
        } else {
            // Give the unused tail back and start a new chunk.
            m_realloc_maybe(chunk, QN_STATE_VM(qstr_last_used), false);
            QN_STATE_VM(qstr_last_chunk) = nullptr;
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t alloc = needed < QSTR_CHUNK_MIN ? QSTR_CHUNK_MIN : needed;
        chunk = (byte *)m_malloc_maybe_without_collect(alloc);
        if (chunk == nullptr) {
            alloc = needed;
            chunk = (byte *)m_malloc_maybe_without_collect(alloc);
            if (chunk == nullptr) {
                m_malloc_fail(needed);
            }
        }
        QN_STATE_VM(qstr_last_chunk) = chunk;
        QN_STATE_VM(qstr_last_alloc) = alloc;
        QN_STATE_VM(qstr_last_used) = 0;
    }
    char *text = (char *)chunk + QN_STATE_VM(qstr_last_used);
    QN_STATE_VM(qstr_last_used) += needed;
    return text;
}

// The pool that takes the next entry: last_pool while it is a dynamic pool with room, else a new one.
static qstr_pool_t *pool_with_room(void) {
    const qstr_pool_t *last = QN_STATE_VM(last_pool);
    // A constant pool never takes entries, even when it holds fewer names than its growth seed.
    if (last->blob == nullptr && last->len < last->alloc) {
        return (qstr_pool_t *)last;
    }
    size_t alloc = last->alloc * 2;
    size_t bytes = sizeof(qstr_pool_t) + alloc * (sizeof(const char *) + sizeof(qstr_hash_t) + sizeof(qstr_len_t));
    qstr_pool_t *pool = (qstr_pool_t *)m_malloc_maybe(bytes);
    if (pool == nullptr) {
        // The text already copied belongs to no pool; it must not be reused as a chunk.
        QN_STATE_VM(qstr_last_chunk) = nullptr;
        m_malloc_fail(bytes);
    }
    pool->prev = last;
    pool->total_prev_len = last->total_prev_len + last->len;
    pool->is_sorted = 0;
    pool->alloc = alloc;
    pool->len = 0;
    pool->hashes = (const qstr_hash_t *)&pool->qstrs[alloc];
    pool->lengths = (const qstr_len_t *)(pool->hashes + alloc);
    pool->blob = nullptr;
    pool->offsets = nullptr;
    QN_STATE_VM(last_pool) = pool;
    return pool;
}

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
    if (q != 0) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("name too long"));
    }
    char *text = reserve_text(len + 1);
    memcpy(text, str, len);
    text[len] = '\0';
    size_t hash = qstr_compute_hash((const byte *)text, len);
    // text stays referenced from this frame while a new pool's allocation may collect.
    qstr_pool_t *pool = pool_with_room();
    size_t i = pool->len;
    ((qstr_hash_t *)pool->hashes)[i] = qstr_hash_byte(hash);
    ((qstr_len_t *)pool->lengths)[i] = (qstr_len_t)len;
    pool->qstrs[i] = text;
    pool->len = i + 1;
    return pool->total_prev_len + i;
}

size_t qstr_hash(qstr q) {
    // Computed from the text (names are short) rather than kept beside each pool entry, which would
    // take three more bytes per name in the image and in RAM.
    size_t i, len;
    const qstr_pool_t *pool = find_pool(q, &i);
    if (QN_UNLIKELY(q == 0)) {
        return 0;  // the no-string entry, which no lookup can match
    }
    const char *text = pool_text(pool, i, &len);
    return qstr_compute_hash((const byte *)text, len);
}

size_t qstr_len(qstr q) {
    size_t i, len;
    const qstr_pool_t *pool = find_pool(q, &i);
    pool_text(pool, i, &len);
    return len;
}

const char *qstr_str(qstr q) {
    size_t i, len;
    const qstr_pool_t *pool = find_pool(q, &i);
    return pool_text(pool, i, &len);
}

const byte *qstr_data(qstr q, size_t *len) {
    size_t i;
    const qstr_pool_t *pool = find_pool(q, &i);
    return (const byte *)pool_text(pool, i, len);
}
