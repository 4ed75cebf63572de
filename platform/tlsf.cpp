// Two-Level Segregated Fit allocator: free blocks sorted into size classes found through two bitmaps.
// Relies on libc's memcpy/memset only.
//
// A block is an 8-byte header (address of the block just before it in the pool, then its usable size with
// two flag bits) followed by its usable bytes; a free block keeps its free-list links in those bytes. Each pool
// ends with a zero-size used block, so walking and merging stop there without bounds checks.
// Invariants: every block's successor points back at it; a successor's PREV_FREE bit equals the block's FREE
// bit; no two free blocks are neighbours (freeing merges at once); a free block is in exactly the list that
// mapping_insert gives for its size, and a list's bitmap bits are set exactly when the list is not empty.
#include "platform/tlsf.h"
#include <stdint.h>
#include <string.h>

namespace {

constexpr unsigned ALIGN_LOG2 = 3;
constexpr size_t ALIGN = (size_t)1 << ALIGN_LOG2;
constexpr unsigned SL_LOG2 = 5;  // 32 second-level classes per power of two
constexpr unsigned SL_COUNT = 1u << SL_LOG2;
constexpr unsigned FL_SHIFT = SL_LOG2 + ALIGN_LOG2;  // below 256 bytes the classes are exact: 8 bytes each
constexpr size_t SMALL_BLOCK = (size_t)1 << FL_SHIFT;
constexpr unsigned FL_MAX_LOG2 = 20;  // matches TLSF_MAX_POOL_SIZE
constexpr unsigned FL_COUNT = FL_MAX_LOG2 - FL_SHIFT + 1;

constexpr size_t FREE_BIT = 1;
constexpr size_t PREV_FREE_BIT = 2;
constexpr size_t FLAG_MASK = FREE_BIT | PREV_FREE_BIT;

struct block_t {
    block_t *prev_phys;
    size_t size;  // usable bytes | flags
    // Present only while the block is free.
    block_t *next_free;
    block_t *prev_free;
};

constexpr size_t HEADER = offsetof(block_t, next_free);
constexpr size_t MIN_BLOCK = sizeof(block_t) - HEADER;  // room for the free-list links
constexpr size_t POOL_OVERHEAD = 2 * HEADER;            // first block's header and the end marker
constexpr size_t BLOCK_MAX = TLSF_MAX_POOL_SIZE - POOL_OVERHEAD;

static_assert(HEADER == 2 * sizeof(void *) && HEADER % ALIGN == 0, "headers keep payloads aligned");
static_assert(TLSF_MAX_POOL_SIZE == (size_t)1 << FL_MAX_LOG2, "one limit for pools and classes");

struct control_t {
    uint32_t fl_bitmap;
    uint32_t sl_bitmap[FL_COUNT];
    block_t *heads[FL_COUNT][SL_COUNT];
};

constexpr size_t CONTROL_SIZE = (sizeof(control_t) + ALIGN - 1) & ~(ALIGN - 1);

inline unsigned fls_size(size_t x) { return 31 - __builtin_clz((uint32_t)x); }
inline unsigned ffs_bits(uint32_t x) { return __builtin_ctz(x); }
inline size_t align_up(size_t x, size_t a) { return (x + a - 1) & ~(a - 1); }

inline size_t block_size(const block_t *b) { return b->size & ~FLAG_MASK; }
inline bool block_is_free(const block_t *b) { return b->size & FREE_BIT; }
inline bool block_prev_free(const block_t *b) { return b->size & PREV_FREE_BIT; }
inline void block_set_size(block_t *b, size_t size) { b->size = size | (b->size & FLAG_MASK); }
inline void *block_payload(block_t *b) { return (char *)b + HEADER; }
inline block_t *block_from_payload(void *p) { return (block_t *)((char *)p - HEADER); }
inline block_t *block_next(block_t *b) { return (block_t *)((char *)b + HEADER + block_size(b)); }

inline void block_mark_free(block_t *b) {
    b->size |= FREE_BIT;
    block_next(b)->size |= PREV_FREE_BIT;
}

inline void block_mark_used(block_t *b) {
    b->size &= ~FREE_BIT;
    block_next(b)->size &= ~PREV_FREE_BIT;
}

// The class a block of this size is filed under.
void mapping_insert(size_t size, unsigned *fl, unsigned *sl) {
    if (size < SMALL_BLOCK) {
        *fl = 0;
        *sl = (unsigned)(size / (SMALL_BLOCK / SL_COUNT));
    } else {
        unsigned f = fls_size(size);
        *sl = (unsigned)(size >> (f - SL_LOG2)) ^ SL_COUNT;
        *fl = f - (FL_SHIFT - 1);
    }
}

// The lowest class whose every block holds size bytes: the request rounded up to its class boundary.
void mapping_search(size_t size, unsigned *fl, unsigned *sl) {
    if (size >= SMALL_BLOCK) {
        size += ((size_t)1 << (fls_size(size) - SL_LOG2)) - 1;
    }
    mapping_insert(size, fl, sl);
}

// Request size as a block size, or 0 when it cannot be served.
size_t adjust_request(size_t size) {
    if (size == 0 || size > BLOCK_MAX) {
        return 0;
    }
    size_t a = align_up(size, ALIGN);
    return a < MIN_BLOCK ? MIN_BLOCK : a;
}

void list_insert(control_t *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(block_size(b), &fl, &sl);
    block_t *head = c->heads[fl][sl];
    b->next_free = head;
    b->prev_free = nullptr;
    if (head) {
        head->prev_free = b;
    }
    c->heads[fl][sl] = b;
    c->fl_bitmap |= 1u << fl;
    c->sl_bitmap[fl] |= 1u << sl;
}

void list_remove(control_t *c, block_t *b) {
    unsigned fl, sl;
    mapping_insert(block_size(b), &fl, &sl);
    if (b->next_free) {
        b->next_free->prev_free = b->prev_free;
    }
    if (b->prev_free) {
        b->prev_free->next_free = b->next_free;
    } else {
        c->heads[fl][sl] = b->next_free;
        if (!b->next_free) {
            c->sl_bitmap[fl] &= ~(1u << sl);
            if (!c->sl_bitmap[fl]) {
                c->fl_bitmap &= ~(1u << fl);
            }
        }
    }
}

// Removes and returns a free block of at least size bytes, or NULL.
block_t *take_suitable(control_t *c, size_t size) {
    unsigned fl, sl;
    mapping_search(size, &fl, &sl);
    if (fl >= FL_COUNT) {
        return nullptr;
    }
    uint32_t sl_map = c->sl_bitmap[fl] & (~0u << sl);
    if (!sl_map) {
        uint32_t fl_map = fl + 1 < 32 ? c->fl_bitmap & (~0u << (fl + 1)) : 0;
        if (!fl_map) {
            return nullptr;
        }
        fl = ffs_bits(fl_map);
        sl_map = c->sl_bitmap[fl];
    }
    block_t *b = c->heads[fl][ffs_bits(sl_map)];
    list_remove(c, b);
    return b;
}

bool can_split(const block_t *b, size_t size) { return block_size(b) >= size + HEADER + MIN_BLOCK; }

// Cuts b down to size bytes; returns the rest as a new block (flags as b's, linked into the chain).
block_t *split(block_t *b, size_t size) {
    block_t *rest = (block_t *)((char *)block_payload(b) + size);
    rest->size = block_size(b) - size - HEADER;
    rest->prev_phys = b;
    block_next(rest)->prev_phys = rest;
    block_set_size(b, size);
    return rest;
}

// Joins next (which must follow b) into b.
void absorb(block_t *b, block_t *next) {
    block_set_size(b, block_size(b) + HEADER + block_size(next));
    block_next(b)->prev_phys = b;
}

// Files a block that just became free, merging it with free neighbours first.
void release(control_t *c, block_t *b) {
    if (block_prev_free(b)) {
        block_t *prev = b->prev_phys;
        list_remove(c, prev);
        absorb(prev, b);
        b = prev;
    }
    block_t *next = block_next(b);
    if (block_is_free(next)) {
        list_remove(c, next);
        absorb(b, next);
    }
    block_mark_free(b);
    list_insert(c, b);
}

// Hands out a block taken from the lists, returning its surplus to them.
void *use_block(control_t *c, block_t *b, size_t size) {
    if (can_split(b, size)) {
        block_t *rest = split(b, size);
        rest->size = block_size(rest) | FREE_BIT;  // b, before it, is about to be used
        list_insert(c, rest);
    }
    block_mark_used(b);
    return block_payload(b);
}

// Shrinks a used block to size bytes, freeing the surplus.
void trim_used(control_t *c, block_t *b, size_t size) {
    if (can_split(b, size)) {
        release(c, split(b, size));
    }
}

}  // namespace

size_t tlsf_size(void) { return CONTROL_SIZE; }
size_t tlsf_pool_overhead(void) { return POOL_OVERHEAD; }
size_t tlsf_alloc_overhead(void) { return HEADER; }

tlsf_t tlsf_create(void *mem) {
    if (!mem || ((uintptr_t)mem & (ALIGN - 1))) {
        return nullptr;
    }
    memset(mem, 0, sizeof(control_t));
    return mem;
}

tlsf_t tlsf_create_with_pool(void *mem, size_t bytes) {
    if (bytes < CONTROL_SIZE) {
        return nullptr;
    }
    tlsf_t t = tlsf_create(mem);
    if (!t || !tlsf_add_pool(t, (char *)mem + CONTROL_SIZE, bytes - CONTROL_SIZE)) {
        return nullptr;
    }
    return t;
}

pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes) {
    uintptr_t start = align_up((uintptr_t)mem, ALIGN);
    size_t lost = start - (uintptr_t)mem;
    if (!tlsf || !mem || bytes < lost) {
        return nullptr;
    }
    bytes = (bytes - lost) & ~(ALIGN - 1);
    if (bytes < POOL_OVERHEAD + MIN_BLOCK || bytes > TLSF_MAX_POOL_SIZE) {
        return nullptr;
    }
    block_t *first = (block_t *)start;
    first->prev_phys = nullptr;
    first->size = bytes - POOL_OVERHEAD;
    block_t *end = block_next(first);
    end->prev_phys = first;
    end->size = 0;  // used; its PREV_FREE bit is set below
    block_mark_free(first);
    list_insert((control_t *)tlsf, first);
    return first;
}

pool_t tlsf_get_pool(tlsf_t tlsf) { return (char *)tlsf + CONTROL_SIZE; }

void *tlsf_malloc(tlsf_t tlsf, size_t size) {
    control_t *c = (control_t *)tlsf;
    size_t adjusted = adjust_request(size);
    if (!adjusted) {
        return nullptr;
    }
    block_t *b = take_suitable(c, adjusted);
    return b ? use_block(c, b, adjusted) : nullptr;
}

void *tlsf_memalign(tlsf_t tlsf, size_t align, size_t size) {
    control_t *c = (control_t *)tlsf;
    if (align <= ALIGN) {
        return tlsf_malloc(tlsf, size);
    }
    if (align & (align - 1)) {
        return nullptr;
    }
    size_t adjusted = adjust_request(size);
    // A gap before the aligned address must hold a free block of its own.
    const size_t gap_min = HEADER + MIN_BLOCK;
    if (!adjusted || align > BLOCK_MAX || adjusted + align + gap_min > BLOCK_MAX) {
        return nullptr;
    }
    block_t *b = take_suitable(c, adjusted + align + gap_min);
    if (!b) {
        return nullptr;
    }
    uintptr_t payload = (uintptr_t)block_payload(b);
    uintptr_t aligned = align_up(payload, align);
    if (aligned != payload && aligned - payload < gap_min) {
        aligned = align_up(payload + gap_min, align);
    }
    if (aligned != payload) {
        // The front gap stays free; b's flags and list state carry over to it.
        block_t *front = b;
        b = split(front, aligned - payload - HEADER);
        b->size = block_size(b) | FREE_BIT | PREV_FREE_BIT;
        list_insert(c, front);
    }
    return use_block(c, b, adjusted);
}

void tlsf_free(tlsf_t tlsf, void *ptr) {
    if (!ptr) {
        return;
    }
    release((control_t *)tlsf, block_from_payload(ptr));
}

void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t size) {
    control_t *c = (control_t *)tlsf;
    if (!ptr) {
        return tlsf_malloc(tlsf, size);
    }
    if (size == 0) {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    size_t adjusted = adjust_request(size);
    if (!adjusted) {
        return nullptr;
    }
    block_t *b = block_from_payload(ptr);
    size_t current = block_size(b);
    block_t *next = block_next(b);
    size_t in_place = current + (block_is_free(next) ? HEADER + block_size(next) : 0);
    if (adjusted > in_place) {
        void *moved = tlsf_malloc(tlsf, size);
        if (moved) {
            memcpy(moved, ptr, current);
            tlsf_free(tlsf, ptr);
        }
        return moved;
    }
    if (adjusted > current) {
        list_remove(c, next);
        absorb(b, next);
        block_mark_used(b);
    }
    trim_used(c, b, adjusted);
    return ptr;
}

size_t tlsf_block_size(void *ptr) { return ptr ? block_size(block_from_payload(ptr)) : 0; }

size_t tlsf_fit_size(tlsf_t tlsf, size_t block_size) {
    // A request is looked up from its class rounded up, so only requests up to the lower bound of the
    // block's own class are sure to find it.
    if (block_size < MIN_BLOCK) {
        return 0;
    }
    if (block_size < SMALL_BLOCK) {
        return block_size & ~(ALIGN - 1);
    }
    size_t granule = (size_t)1 << (fls_size(block_size) - SL_LOG2);
    return block_size & ~(granule - 1);
}

void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void *user) {
    for (block_t *b = (block_t *)pool; block_size(b) != 0; b = block_next(b)) {
        walker(block_payload(b), block_size(b), !block_is_free(b), user);
    }
}

int tlsf_check_pool(pool_t pool) {
    block_t *b = (block_t *)pool;
    if (b->prev_phys || block_prev_free(b)) {
        return 1;
    }
    for (; block_size(b) != 0; b = block_next(b)) {
        block_t *next = block_next(b);
        if (block_size(b) < MIN_BLOCK || block_size(b) % ALIGN) {
            return 2;
        }
        if (next->prev_phys != b || block_prev_free(next) != block_is_free(b)) {
            return 3;
        }
        if (block_is_free(b) && block_is_free(next)) {
            return 4;
        }
    }
    return 0;
}

int tlsf_check(tlsf_t tlsf) {
    const control_t *c = (const control_t *)tlsf;
    for (unsigned fl = 0; fl < FL_COUNT; fl++) {
        if (!(c->fl_bitmap & (1u << fl)) != !c->sl_bitmap[fl]) {
            return 1;
        }
        for (unsigned sl = 0; sl < SL_COUNT; sl++) {
            block_t *b = c->heads[fl][sl];
            if (!(c->sl_bitmap[fl] & (1u << sl)) != !b) {
                return 2;
            }
            for (block_t *prev = nullptr; b; prev = b, b = b->next_free) {
                unsigned bfl, bsl;
                mapping_insert(block_size(b), &bfl, &bsl);
                if (!block_is_free(b) || bfl != fl || bsl != sl || b->prev_free != prev) {
                    return 3;
                }
                if (block_prev_free(b) || block_is_free(block_next(b)) || !block_prev_free(block_next(b))) {
                    return 4;
                }
            }
        }
    }
    return 0;
}
