// The collected heap: area set-up, first-fit allocation over the block tables, marking with a bounded
// stack, finalisers and sweep. State lives in qn_state_ctx (py/qnstate.h); areas grow from the host's
// heap areas (py/qnhost.h).
#include "py/gc.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "py/qnhost.h"

static_assert(sizeof(qn_state_mem_area_t) == 52, "an added area keeps its record in its first 52 bytes");

#define MEM (qn_state_ctx.mem)
#define LOCK_DEPTH (qn_state_ctx.thread.gc_lock_depth)
#define GC_COLLECTING_BIT (1)

enum { AT_FREE = 0, AT_HEAD = 1, AT_TAIL = 2, AT_MARK = 3 };

// Heap contents and the machine stack hold words of every type; read them through an aliasing type.
typedef uintptr_t __attribute__((may_alias)) gc_word_t;

QN_NORETURN static void gc_internal_error(const char *what, const void *ptr) {
    fprintf(stderr, "heap: %s (%p)\n", what, ptr);
    fflush(stderr);
    abort();
}

static inline size_t area_blocks(const qn_state_mem_area_t *area) {
    return area->gc_alloc_table_byte_len * QN_GC_BLOCKS_PER_ATB;
}

static inline unsigned atb_get(const qn_state_mem_area_t *area, size_t block) {
    return (area->gc_alloc_table_start[block / 4] >> (2 * (block % 4))) & 3;
}

static inline void atb_set(qn_state_mem_area_t *area, size_t block, unsigned kind) {
    byte *p = &area->gc_alloc_table_start[block / 4];
    unsigned shift = 2 * (block % 4);
    *p = (byte)((*p & ~(3u << shift)) | (kind << shift));
}

static inline bool bit_get(const byte *table, size_t block) {
    return (table[block / 8] >> (block % 8)) & 1;
}

static inline void bit_set(byte *table, size_t block) {
    table[block / 8] = (byte)(table[block / 8] | (1u << (block % 8)));
}

static inline void bit_clear(byte *table, size_t block) {
    table[block / 8] = (byte)(table[block / 8] & ~(1u << (block % 8)));
}

static inline byte *block_ptr(const qn_state_mem_area_t *area, size_t block) {
    return area->gc_pool_start + block * QN_BYTES_PER_GC_BLOCK;
}

static inline size_t ptr_block(const qn_state_mem_area_t *area, uintptr_t p) {
    return (p - (uintptr_t)area->gc_pool_start) / QN_BYTES_PER_GC_BLOCK;
}

// An ATB byte whose four blocks are all tails: the inside of a long allocation.
#define ATB_ALL_TAIL (0xaa)

// Sets blocks [from, to) to kind, whole ATB bytes at a time inside the run.
static void atb_set_run(qn_state_mem_area_t *area, size_t from, size_t to, unsigned kind) {
    for (; from < to && from % QN_GC_BLOCKS_PER_ATB != 0; from++) {
        atb_set(area, from, kind);
    }
    size_t whole = (to - from) / QN_GC_BLOCKS_PER_ATB;
    if (from < to && whole > 0) {
        memset(&area->gc_alloc_table_start[from / QN_GC_BLOCKS_PER_ATB], (int)(kind * 0x55), whole);
        from += whole * QN_GC_BLOCKS_PER_ATB;
    }
    for (; from < to; from++) {
        atb_set(area, from, kind);
    }
}

// One past the last block of the allocation whose head is `block`.
static size_t alloc_end(const qn_state_mem_area_t *area, size_t block) {
    size_t n = area_blocks(area);
    size_t end = block + 1;
    while (end < n && atb_get(area, end) == AT_TAIL) {
        end++;
        if (end % QN_GC_BLOCKS_PER_ATB == 0) {
            while (end + QN_GC_BLOCKS_PER_ATB <= n &&
                   area->gc_alloc_table_start[end / QN_GC_BLOCKS_PER_ATB] == ATB_ALL_TAIL) {
                end += QN_GC_BLOCKS_PER_ATB;
            }
        }
    }
    return end;
}

static qn_state_mem_area_t *area_of(uintptr_t p) {
    if (p < (uintptr_t)MEM.area_pool_min || p >= (uintptr_t)MEM.area_pool_max) {
        return nullptr;
    }
    for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
        if (p >= (uintptr_t)area->gc_pool_start && p < (uintptr_t)area->gc_pool_end) {
            return area;
        }
    }
    return nullptr;
}

static void widen_pool_bounds(const qn_state_mem_area_t *area) {
    if (area->gc_pool_start < MEM.area_pool_min) {
        MEM.area_pool_min = area->gc_pool_start;
    }
    if (area->gc_pool_end > MEM.area_pool_max) {
        MEM.area_pool_max = area->gc_pool_end;
    }
}

static void forget_run_hints(qn_state_mem_area_t *area) {
    for (size_t k = 0; k < QN_GC_RUN_HINTS; k++) {
        area->gc_run_hint[k] = 0;
    }
}

// The hint class of a run of n blocks, or -1 for runs under 4 blocks.
static inline int run_hint_class(size_t n_blocks) {
    int k = -1;
    for (size_t min = 4; n_blocks >= min && k + 1 < QN_GC_RUN_HINTS; min <<= 1) {
        k++;
    }
    return k;
}

static inline void set_run_hint(qn_state_mem_area_t *area, int k, size_t atb_index) {
    area->gc_run_hint[k] = (uint16_t)(atb_index < UINT16_MAX ? atb_index : UINT16_MAX);
}

// Lays out tables and pool over [start, end): n ATB bytes, a spare zero byte, FTB, CTB, then a pool
// of 4n blocks that ends exactly at end (rounded down to a block).
static void setup_area(qn_state_mem_area_t *area, byte *start, byte *end) {
    end = (byte *)((uintptr_t)end & ~(uintptr_t)(QN_BYTES_PER_GC_BLOCK - 1));
    size_t total = end > start ? (size_t)(end - start) : 0;
    size_t n = total > 0 ? ((total - 1) * 8) / 528 : 0;
    size_t bit_table_len = (n * QN_GC_BLOCKS_PER_ATB + 7) / 8;

    area->next = nullptr;
    area->gc_alloc_table_start = start;
    area->gc_alloc_table_byte_len = n;
    area->gc_finaliser_table_start = start + n + 1;
    area->gc_collect_table_start = area->gc_finaliser_table_start + bit_table_len;
    area->gc_pool_end = end;
    area->gc_pool_start = end - n * QN_GC_BLOCKS_PER_ATB * QN_BYTES_PER_GC_BLOCK;
    area->gc_last_free_atb_index = 0;
    area->gc_last_used_block = 0;
    forget_run_hints(area);
    if (n > 0) {
        byte *tables_end = area->gc_collect_table_start + bit_table_len;
        if (tables_end > area->gc_pool_start) {
            gc_internal_error("pool overlaps its tables", start);
        }
        memset(start, 0, (size_t)(tables_end - start));
    }
    widen_pool_bounds(area);
}

void gc_init(void *start, void *end) {
    memset(&MEM.area, 0, sizeof(MEM.area));
    MEM.area_pool_min = (byte *)end;
    MEM.area_pool_max = (byte *)start;
    setup_area(&MEM.area, (byte *)start, (byte *)end);
    qn_str_forget_last_walk();
    LOCK_DEPTH = 0;
    MEM.gc_stack_overflow = 0;
    MEM.gc_last_free_area = &MEM.area;
    MEM.gc_auto_collect_enabled = 1;
}

void gc_add(void *start, void *end) {
    qn_state_mem_area_t *area = (qn_state_mem_area_t *)start;
    setup_area(area, (byte *)start + sizeof(qn_state_mem_area_t), (byte *)end);
    qn_state_mem_area_t *last = &MEM.area;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = area;
}

size_t compute_heap_size(size_t n_blocks) {
    // No area of this size can exist; saturate instead of wrapping.
    if (n_blocks > (SIZE_MAX - 1024) / 17) {
        return SIZE_MAX & ~(size_t)(QN_BYTES_PER_GC_BLOCK - 1);
    }
    size_t b = QN_ALIGN_UP(n_blocks, (size_t)4);
    // Beyond the blocks and their tables: the area's record and room for aligning the pool.
    size_t bytes = QN_BYTES_PER_GC_BLOCK * b + b / 4 + 2 * ((b + 7) / 8) + sizeof(qn_state_mem_area_t) + 32;
    return bytes & ~(size_t)(QN_BYTES_PER_GC_BLOCK - 1);
}

static size_t total_blocks(void) {
    size_t n = 0;
    for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
        n += area_blocks(area);
    }
    return n;
}

// Adds an area big enough for n_blocks (and as big as the whole heap where the outer heap allows).
static bool grow_heap(size_t n_blocks) {
    size_t needed = compute_heap_size(n_blocks);
    size_t avail = gc_get_max_new_split();
    if (needed > avail) {
        return false;
    }
    size_t size = compute_heap_size(total_blocks());
    if (size < needed) {
        size = needed;
    }
    if (size > avail) {
        size = avail;
    }
    void *mem = qn_host_heap_area_alloc(size);
    // The outer heap's figure is an upper bound (a fixed 64 KiB without a pool): when the big area is not
    // there, an area just large enough for this request may still be.
    if (mem == nullptr && size > needed) {
        size = needed;
        mem = qn_host_heap_area_alloc(size);
    }
    if (mem == nullptr) {
        return false;
    }
    gc_add(mem, (byte *)mem + size);
    return true;
}

// Free runs inside one ATB byte (blocks from bit 0 up): the free blocks it starts with, those it ends
// with, and the longest run that follows a block in use. Built at compile time.
typedef struct {
    uint8_t lead, trail, inner;
} atb_free_runs_t;
static constexpr struct atb_free_runs_table_t {
    atb_free_runs_t of[256];
    constexpr atb_free_runs_table_t() : of() {
        for (unsigned a = 0; a < 256; a++) {
            unsigned lead = 0, run = 0, inner = 0;
            bool seen_used = false;
            for (unsigned j = 0; j < QN_GC_BLOCKS_PER_ATB; j++) {
                if (((a >> (2 * j)) & 3) == AT_FREE) {
                    run++;
                    if (!seen_used) {
                        lead = run;
                    } else if (run > inner) {
                        inner = run;
                    }
                } else {
                    seen_used = true;
                    run = 0;
                }
            }
            of[a] = {(uint8_t)lead, (uint8_t)run, (uint8_t)inner};
        }
    }
} atb_free_runs;

// First fit from the remembered area and ATB byte (or the run's hint, where that is further on); returns the
// run's last block, or false. Runs of 4 or more blocks also move their class's hint to where the first
// free run long enough for the class starts (or the area's end when there is none).
static bool find_free_run(size_t n_blocks, qn_state_mem_area_t **area_out, size_t *end_out) {
    int k = run_hint_class(n_blocks);
    size_t class_min = k >= 0 ? (size_t)4 << k : 0;
    for (qn_state_mem_area_t *area = MEM.gc_last_free_area; area != nullptr; area = area->next) {
        const byte *atb = area->gc_alloc_table_start;
        size_t len = area->gc_alloc_table_byte_len;
        size_t n_free = 0;
        size_t from = area->gc_last_free_atb_index;
        if (k >= 0 && area->gc_run_hint[k] > from) {
            from = area->gc_run_hint[k];
        }
        // The first block of the first run of class_min blocks; watch stops the test once it is known.
        size_t first_long = SIZE_MAX;
        size_t watch = k >= 0 ? class_min : SIZE_MAX;
        for (size_t i = from; i < len; i++) {
            // Sixteen blocks at a time where they are all free without ending the run, or all in use.
            while (i % 4 == 0 && i + 4 <= len) {
                uint32_t w;
                memcpy(&w, &atb[i], sizeof(w));
                if (w == 0 && n_free + 4 * QN_GC_BLOCKS_PER_ATB < n_blocks) {
                    n_free += 4 * QN_GC_BLOCKS_PER_ATB;
                    if (n_free >= watch) {
                        first_long = (i + 4) * QN_GC_BLOCKS_PER_ATB - n_free;
                        watch = SIZE_MAX;
                    }
                } else if (((w | (w >> 1)) & 0x55555555u) == 0x55555555u) {
                    n_free = 0;
                } else {
                    break;
                }
                i += 4;
            }
            if (i >= len) {
                break;
            }
            unsigned a = atb[i];
            // Whole bytes first: four free blocks that cannot end the run, or four used ones.
            if (a == 0 && n_free + QN_GC_BLOCKS_PER_ATB < n_blocks) {
                n_free += QN_GC_BLOCKS_PER_ATB;
                if (n_free >= watch) {
                    first_long = (i + 1) * QN_GC_BLOCKS_PER_ATB - n_free;
                    watch = SIZE_MAX;
                }
                continue;
            }
            if (((a | (a >> 1)) & 0x55) == 0x55) {
                n_free = 0;
                continue;
            }
            // A byte with a block in use where no run can end: only its trailing free blocks carry on. (Its
            // inner run is under four blocks, too short for any class; leading blocks that complete a run of
            // the class's length go block by block, so that the run's start is seen.)
            const atb_free_runs_t &runs = atb_free_runs.of[a];
            if (n_free + runs.lead < n_blocks && runs.inner < n_blocks && n_free + runs.lead < watch) {
                n_free = runs.trail;
                continue;
            }
            for (unsigned j = 0; j < QN_GC_BLOCKS_PER_ATB; j++, a >>= 2) {
                if ((a & 3) != AT_FREE) {
                    n_free = 0;
                    continue;
                }
                ++n_free;
                if (n_free >= watch) {
                    first_long = i * QN_GC_BLOCKS_PER_ATB + j + 1 - n_free;
                    watch = SIZE_MAX;
                }
                if (n_free >= n_blocks) {
                    *area_out = area;
                    *end_out = i * QN_GC_BLOCKS_PER_ATB + j;
                    if (k >= 0) {
                        set_run_hint(area, k, first_long / QN_GC_BLOCKS_PER_ATB);
                    }
                    return true;
                }
            }
        }
        if (k >= 0) {
            set_run_hint(area, k, first_long != SIZE_MAX ? first_long / QN_GC_BLOCKS_PER_ATB : len);
        }
        if (n_blocks == 1) {
            area->gc_last_free_atb_index = (len + 1) / QN_GC_BLOCKS_PER_ATB;
        }
    }
    return false;
}

// Objects of one or two blocks (most of them) first try the ATB byte where the last one-block search
// stopped: no free block lies before it, so a run found inside that byte is the one first fit finds.
static inline bool find_small_run_at_hint(size_t n_blocks, qn_state_mem_area_t **area_out, size_t *end_out) {
    qn_state_mem_area_t *area = MEM.gc_last_free_area;
    size_t i = area->gc_last_free_atb_index;
    if (n_blocks > 2 || i >= area->gc_alloc_table_byte_len) {
        return false;
    }
    unsigned a = area->gc_alloc_table_start[i];
    size_t run = 0;
    for (unsigned j = 0; j < QN_GC_BLOCKS_PER_ATB; j++, a >>= 2) {
        if ((a & 3) != AT_FREE) {
            run = 0;
        } else if (++run == n_blocks) {
            *area_out = area;
            *end_out = i * QN_GC_BLOCKS_PER_ATB + j;
            return true;
        }
    }
    return false;
}

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags) {
    if (n_bytes > SIZE_MAX - QN_BYTES_PER_GC_BLOCK) {
        return nullptr;
    }
    size_t n_blocks = (n_bytes + QN_BYTES_PER_GC_BLOCK - 1) / QN_BYTES_PER_GC_BLOCK;
    if (n_blocks == 0 || LOCK_DEPTH != 0) {
        return nullptr;
    }
    if (MEM.gc_last_free_area == nullptr) {
        qn_host_fatal_alloc_outside_vm();
    }
    #if KV_GC_STRESS
    // Debug mode: every allocation is a collection point, so a pointer held only where the collector
    // cannot see it is found at once rather than by chance.
    if (MEM.gc_auto_collect_enabled) {
        gc_collect();
    }
    #endif

    bool collected = !MEM.gc_auto_collect_enabled;
    bool grown = false;
    qn_state_mem_area_t *area;
    size_t end;
    while (!find_small_run_at_hint(n_blocks, &area, &end) && !find_free_run(n_blocks, &area, &end)) {
        if (!collected) {
            size_t allocated = MEM.gc_blocks_since_collect * QN_BYTES_PER_GC_BLOCK;
            gc_collect();
            collected = true;
            // A collection that leaves less than an eighth of the heap free, or one needed before half of
            // the heap was allocated since the last one (live data or pieces too small fill the rest), would
            // be followed by another soon after, each tracing the whole live heap again: grow now while the
            // outer heap has room.
            size_t total, used;
            gc_usage(&total, &used);
            if ((total - used < total / 8 || allocated < total / 2) && grow_heap(n_blocks)) {
                grown = true;
            }
        } else if (grown || !grow_heap(n_blocks)) {
            return nullptr;
        } else {
            grown = true;
        }
    }

    size_t start = end + 1 - n_blocks;
    size_t since = MEM.gc_blocks_since_collect + n_blocks;
    MEM.gc_blocks_since_collect = (uint16_t)(since < UINT16_MAX ? since : UINT16_MAX);
    if (n_blocks == 1) {
        MEM.gc_last_free_area = area;
        area->gc_last_free_atb_index = (end + 1) / QN_GC_BLOCKS_PER_ATB;
    }
    if (end > area->gc_last_used_block) {
        area->gc_last_used_block = end;
    }
    atb_set(area, start, AT_HEAD);
    if (n_blocks > 1) {
        atb_set_run(area, start + 1, end + 1, AT_TAIL);
    }
    byte *ret = block_ptr(area, start);
    // Constant sizes for the small objects that are most allocations: the compiler stores words in place
    // of calling memset.
    if (n_blocks == 1) {
        memset(ret, 0, QN_BYTES_PER_GC_BLOCK);
    } else if (n_blocks == 2) {
        memset(ret, 0, 2 * QN_BYTES_PER_GC_BLOCK);
    } else {
        memset(ret, 0, n_blocks * QN_BYTES_PER_GC_BLOCK);
    }
    if (alloc_flags & GC_FLAG_FINALISER) {
        bit_set(area->gc_finaliser_table_start, start);
    } else {
        bit_clear(area->gc_finaliser_table_start, start);
    }
    if (alloc_flags & GC_FLAG_NO_SCAN) {
        bit_clear(area->gc_collect_table_start, start);
    } else {
        bit_set(area->gc_collect_table_start, start);
    }
    return ret;
}

// The area and head block of a live allocation; anything else is a caller's bug.
static qn_state_mem_area_t *checked_head(const void *ptr, size_t *block_out, bool marked_ok, const char *op) {
    uintptr_t p = (uintptr_t)ptr;
    qn_state_mem_area_t *area = area_of(p);
    if (area == nullptr || (p & (QN_BYTES_PER_GC_BLOCK - 1)) != 0) {
        gc_internal_error(op, ptr);
    }
    size_t block = ptr_block(area, p);
    unsigned kind = atb_get(area, block);
    if (kind != AT_HEAD && !(marked_ok && kind == AT_MARK)) {
        gc_internal_error(op, ptr);
    }
    *block_out = block;
    return area;
}

// Frees blocks [from, to) of an area and records that the search may find them again.
static void release_blocks(qn_state_mem_area_t *area, size_t from, size_t to) {
    atb_set_run(area, from, to, AT_FREE);
    if (area != MEM.gc_last_free_area) {
        MEM.gc_last_free_area = &MEM.area;
    }
    if (from / QN_GC_BLOCKS_PER_ATB < area->gc_last_free_atb_index) {
        area->gc_last_free_atb_index = from / QN_GC_BLOCKS_PER_ATB;
    }
    // The freed blocks may join a free run before them that was too short for a class: such a run has
    // fewer than the class's blocks, so the joined run starts no further back than that.
    for (int k = 0; k < QN_GC_RUN_HINTS; k++) {
        size_t reach = ((size_t)4 << k) - 1;
        size_t limit = (from > reach ? from - reach : 0) / QN_GC_BLOCKS_PER_ATB;
        if (limit < area->gc_run_hint[k]) {
            area->gc_run_hint[k] = (uint16_t)limit;
        }
    }
}

void gc_free(void *ptr) {
    // While locked the block stays; a later collection reclaims it if nothing refers to it.
    if (LOCK_DEPTH >= 2 || ptr == nullptr) {
        return;
    }
    size_t block;
    // A finaliser may free live (marked) memory while the collection runs.
    qn_state_mem_area_t *area = checked_head(ptr, &block, (LOCK_DEPTH & GC_COLLECTING_BIT) != 0,
        "free of a pointer that is not a live allocation");
    bit_clear(area->gc_finaliser_table_start, block);
    release_blocks(area, block, alloc_end(area, block));
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (LOCK_DEPTH != 0 || n_bytes > SIZE_MAX - QN_BYTES_PER_GC_BLOCK) {
        return nullptr;
    }
    size_t block;
    qn_state_mem_area_t *area = checked_head(ptr, &block, false, "resize of a pointer that is not a live allocation");
    size_t new_blocks = (n_bytes + QN_BYTES_PER_GC_BLOCK - 1) / QN_BYTES_PER_GC_BLOCK;
    size_t old_end = alloc_end(area, block);
    size_t old_blocks = old_end - block;

    if (new_blocks == old_blocks) {
        return ptr;
    }
    if (new_blocks < old_blocks) {
        release_blocks(area, block + new_blocks, old_end);
        return ptr;
    }

    size_t n_area = area_blocks(area);
    size_t free_end = old_end;
    while (free_end < n_area && free_end - block < new_blocks && atb_get(area, free_end) == AT_FREE) {
        free_end++;
    }
    if (free_end - block >= new_blocks) {
        size_t new_end = block + new_blocks;
        for (size_t b = old_end; b < new_end; b++) {
            atb_set(area, b, AT_TAIL);
        }
        if (new_end - 1 > area->gc_last_used_block) {
            area->gc_last_used_block = new_end - 1;
        }
        memset(block_ptr(area, old_end), 0, (new_end - old_end) * QN_BYTES_PER_GC_BLOCK);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }

    unsigned flags = 0;
    if (bit_get(area->gc_finaliser_table_start, block)) {
        flags |= GC_FLAG_FINALISER;
    }
    if (!bit_get(area->gc_collect_table_start, block)) {
        flags |= GC_FLAG_NO_SCAN;
    }
    // ptr stays live across this call (it is used below), so a collection here keeps the old block.
    void *new_ptr = gc_alloc(n_bytes, flags);
    if (new_ptr == nullptr) {
        return nullptr;
    }
    memcpy(new_ptr, ptr, old_blocks * QN_BYTES_PER_GC_BLOCK);
    gc_free(ptr);
    return new_ptr;
}

// ---- marking ----

// Marks the allocation that p points at the start of, if it is an unmarked head.
static inline qn_state_mem_area_t *try_mark(uintptr_t p, size_t *block_out) {
    if ((p & (QN_BYTES_PER_GC_BLOCK - 1)) != 0) {
        return nullptr;
    }
    qn_state_mem_area_t *area = area_of(p);
    if (area == nullptr) {
        return nullptr;
    }
    size_t block = ptr_block(area, p);
    if (atb_get(area, block) != AT_HEAD) {
        return nullptr;
    }
    atb_set(area, block, AT_MARK);
    *block_out = block;
    return area;
}

// Traces everything reachable from a marked block, depth first: an allocation's remaining words wait on
// the mark stack while a child is traced, and a child in the last word is traced in its place. When the
// stack is full its oldest entry is dropped and gc_stack_overflow set; gc_collect_end rescans the marked
// allocations for what that entry still had to trace.
static void mark_subtree(qn_state_mem_area_t *area, size_t block) {
    size_t sp = 0;
    const gc_word_t *word = nullptr, *stop = nullptr;
    if (bit_get(area->gc_collect_table_start, block)) {
        word = (const gc_word_t *)block_ptr(area, block);
        stop = (const gc_word_t *)block_ptr(area, alloc_end(area, block));
    }
    for (;;) {
        while (word < stop) {
            size_t child;
            qn_state_mem_area_t *child_area = try_mark(*word++, &child);
            if (child_area == nullptr || !bit_get(child_area->gc_collect_table_start, child)) {
                continue;  // not a new allocation, or one with nothing to scan
            }
            if (word < stop) {
                if (sp == QN_GC_MARK_STACK_SIZE) {
                    // Full: the oldest resume point goes (its allocation is marked, so the rescan reads it
                    // again) and the child is still followed, so a long chain costs one rescan, not one
                    // per stack's depth of it.
                    MEM.gc_stack_overflow = 1;
                    memmove(&MEM.gc_mark_stack[0], &MEM.gc_mark_stack[1],
                            (QN_GC_MARK_STACK_SIZE - 1) * sizeof MEM.gc_mark_stack[0]);
                    sp--;
                }
                MEM.gc_mark_stack[sp].next = word;
                MEM.gc_mark_stack[sp].stop = stop;
                sp++;
            }
            word = (const gc_word_t *)block_ptr(child_area, child);
            stop = (const gc_word_t *)block_ptr(child_area, alloc_end(child_area, child));
        }
        if (sp == 0) {
            return;
        }
        sp--;
        word = MEM.gc_mark_stack[sp].next;
        stop = MEM.gc_mark_stack[sp].stop;
    }
}

// Roots may be the machine stack, whose redzones the address sanitizer would report.
__attribute__((no_sanitize_address)) void gc_collect_root(void **ptrs, size_t len) {
    const gc_word_t *words = (const gc_word_t *)ptrs;
    for (size_t i = 0; i < len; i++) {
        size_t block;
        qn_state_mem_area_t *area = try_mark(words[i], &block);
        if (area != nullptr) {
            mark_subtree(area, block);
        }
    }
}

void gc_collect_ptr(void *ptr) {
    gc_collect_root(&ptr, 1);
}

void gc_collect_start(void) {
    qn_host_collection_observed();
    if (LOCK_DEPTH & GC_COLLECTING_BIT) {
        gc_internal_error("collection started while one is running", nullptr);
    }
    LOCK_DEPTH |= GC_COLLECTING_BIT;
    MEM.gc_stack_overflow = 0;
    // The state from the current namespaces up to the interned-string chunk holds only roots.
    gc_collect_root(QN_STATE_ROOT_START, QN_STATE_ROOT_WORDS);
    byte *ps = qn_state_ctx.thread.pystack_start;
    if (ps != nullptr) {
        gc_collect_root((void **)ps, (size_t)(qn_state_ctx.thread.pystack_cur - ps) / sizeof(void *));
    }
}

static void trace_after_overflow(void) {
    while (MEM.gc_stack_overflow) {
        MEM.gc_stack_overflow = 0;
        for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
            if (area_blocks(area) == 0) {
                continue;
            }
            for (size_t b = 0; b <= area->gc_last_used_block; b++) {
                if (atb_get(area, b) == AT_MARK) {
                    mark_subtree(area, b);
                }
            }
        }
    }
}

static void call_finaliser(void *obj) {
    if (*(void *const *)obj == nullptr) {
        return;  // allocated but never given a type
    }
    qn_obj_t self = QN_OBJ_FROM_PTR(obj);
    // A lookup that raises (a user __getattr__) counts as no finaliser: the sweep must go on.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t dest[2];
        qn_load_method_maybe(self, QN_QSTR___del__, dest);
        if (dest[0] != QN_NULL_OBJ) {
            qn_call_function_1_protected(dest[0], self);
        }
        nlr_pop();
    }
}

static void run_finalisers(void) {
    for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
        if (area_blocks(area) == 0) {
            continue;
        }
        byte *ftb = area->gc_finaliser_table_start;
        size_t last = area->gc_last_used_block;
        for (size_t i = 0; i <= last / 8; i++) {
            for (unsigned j = 0; j < 8 && ftb[i] != 0; j++) {
                size_t b = i * 8 + j;
                if (b > last) {
                    break;
                }
                if (bit_get(ftb, b) && atb_get(area, b) == AT_HEAD) {
                    bit_clear(ftb, b);
                    call_finaliser(block_ptr(area, b));
                }
            }
        }
    }
}

static void sweep(void) {
    bool removed = false;
    qn_state_mem_area_t *prev = nullptr;
    qn_state_mem_area_t *area = &MEM.area;
    while (area != nullptr) {
        qn_state_mem_area_t *next = area->next;
        bool in_use = false;
        size_t last_in_use = 0;
        if (area_blocks(area) > 0) {
            bool freeing = false;
            byte *atb = area->gc_alloc_table_start;
            for (size_t b = 0; b <= area->gc_last_used_block; b++) {
                // Whole bytes of free blocks, or of tails (which all follow the head before them).
                if (b % QN_GC_BLOCKS_PER_ATB == 0 && b + QN_GC_BLOCKS_PER_ATB - 1 <= area->gc_last_used_block) {
                    byte a = atb[b / QN_GC_BLOCKS_PER_ATB];
                    if (a == 0) {
                        freeing = false;
                        b += QN_GC_BLOCKS_PER_ATB - 1;
                        continue;
                    }
                    if (a == ATB_ALL_TAIL) {
                        if (freeing) {
                            atb[b / QN_GC_BLOCKS_PER_ATB] = 0;
                        } else {
                            last_in_use = b + QN_GC_BLOCKS_PER_ATB - 1;
                        }
                        b += QN_GC_BLOCKS_PER_ATB - 1;
                        continue;
                    }
                }
                switch (atb_get(area, b)) {
                    case AT_HEAD:
                        atb_set(area, b, AT_FREE);
                        freeing = true;
                        break;
                    case AT_MARK:
                        atb_set(area, b, AT_HEAD);
                        freeing = false;
                        in_use = true;
                        last_in_use = b;
                        break;
                    case AT_TAIL:
                        if (freeing) {
                            atb_set(area, b, AT_FREE);
                        } else {
                            last_in_use = b;
                        }
                        break;
                    default:
                        freeing = false;
                        break;
                }
            }
        }
        area->gc_last_used_block = last_in_use;
        if (!in_use && area != &MEM.area) {
            prev->next = next;
            qn_host_heap_area_free(area);
            removed = true;
        } else {
            prev = area;
        }
        area = next;
    }
    if (removed) {
        MEM.area_pool_min = MEM.area.gc_pool_end;
        MEM.area_pool_max = MEM.area.gc_pool_start;
        for (area = &MEM.area; area != nullptr; area = area->next) {
            widen_pool_bounds(area);
        }
    }
}

static void finish_collection(void) {
    MEM.gc_blocks_since_collect = 0;
    run_finalisers();
    // The string whose last walk is remembered may die now, and another take its place.
    uintptr_t walked = (uintptr_t)qn_str_last_walk_string();
    qn_state_mem_area_t *walked_area = walked != 0 ? area_of(walked) : nullptr;
    if (walked_area != nullptr && atb_get(walked_area, ptr_block(walked_area, walked)) != AT_MARK) {
        qn_str_forget_last_walk();
    }
    sweep();
    // A collection outside a run must not make the missing heap look usable.
    MEM.gc_last_free_area = gc_alloc_possible() ? &MEM.area : nullptr;
    for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
        area->gc_last_free_atb_index = 0;
        forget_run_hints(area);
    }
    LOCK_DEPTH &= ~GC_COLLECTING_BIT;
}

void gc_collect_end(void) {
    trace_after_overflow();
    finish_collection();
    qn_host_collection_observed();
}

void gc_sweep_all(void) {
    if (LOCK_DEPTH & GC_COLLECTING_BIT) {
        gc_internal_error("sweep started while a collection is running", nullptr);
    }
    // Finalisers run with the collecting bit set, so they cannot allocate.
    LOCK_DEPTH |= GC_COLLECTING_BIT;
    finish_collection();
}

void gc_deinit(void) {
    gc_sweep_all();
    memset(&MEM.area, 0, sizeof(MEM.area));
    MEM.area_pool_min = nullptr;
    MEM.area_pool_max = nullptr;
    MEM.gc_last_free_area = nullptr;
}

// ---- information ----

void gc_usage(size_t *total, size_t *used) {
    size_t in_use = 0;
    *total = 0;
    for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
        *total += (size_t)(area->gc_pool_end - area->gc_pool_start);
        const byte *atb = area->gc_alloc_table_start;
        size_t len = area->gc_alloc_table_byte_len;
        size_t i = 0;
        // A block is in use when either bit of its pair is set; sixteen pairs per word are counted by
        // folding the flags into the word's top byte.
        for (; i + 4 <= len; i += 4) {
            uint32_t w;
            memcpy(&w, atb + i, sizeof(w));
            uint32_t flags = (w | (w >> 1)) & 0x55555555u;
            flags = (flags & 0x33333333u) + ((flags >> 2) & 0x33333333u);
            flags = (flags + (flags >> 4)) & 0x0f0f0f0fu;
            in_use += (flags * 0x01010101u) >> 24;
        }
        for (size_t b = i * QN_GC_BLOCKS_PER_ATB; b < area_blocks(area); b++) {
            in_use += atb_get(area, b) != AT_FREE;
        }
    }
    *used = in_use * QN_BYTES_PER_GC_BLOCK;
}

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    size_t used = 0;
    size_t free_blocks = 0;
    for (qn_state_mem_area_t *area = &MEM.area; area != nullptr; area = area->next) {
        info->total += (size_t)(area->gc_pool_end - area->gc_pool_start);
        size_t n = area_blocks(area);
        size_t run_free = 0;
        size_t run_alloc = 0;
        for (size_t b = 0; b <= n; b++) {
            // Whole ATB bytes of tails (inside a long allocation) or of free blocks count at once.
            byte whole = b % QN_GC_BLOCKS_PER_ATB == 0 && b + QN_GC_BLOCKS_PER_ATB <= n
                             ? area->gc_alloc_table_start[b / QN_GC_BLOCKS_PER_ATB] : 1;
            if (whole == ATB_ALL_TAIL) {
                used += QN_GC_BLOCKS_PER_ATB;
                run_alloc += QN_GC_BLOCKS_PER_ATB;
                b += QN_GC_BLOCKS_PER_ATB - 1;
                continue;
            }
            unsigned kind = b < n ? atb_get(area, b) : (unsigned)AT_FREE;
            if (kind == AT_TAIL) {
                used++;
                run_alloc++;
                continue;
            }
            // Any other block ends the allocation before it.
            if (run_alloc == 1) {
                info->num_1block++;
            } else if (run_alloc == 2) {
                info->num_2block++;
            }
            if (run_alloc > info->max_block) {
                info->max_block = run_alloc;
            }
            run_alloc = 0;
            if (b == n) {
                break;
            }
            if (whole == 0) {
                free_blocks += QN_GC_BLOCKS_PER_ATB;
                run_free += QN_GC_BLOCKS_PER_ATB;
                if (run_free > info->max_free) {
                    info->max_free = run_free;
                }
                b += QN_GC_BLOCKS_PER_ATB - 1;
            } else if (kind == AT_FREE) {
                free_blocks++;
                if (++run_free > info->max_free) {
                    info->max_free = run_free;
                }
            } else {
                used++;
                run_alloc = 1;
                run_free = 0;
            }
        }
    }
    info->used = used * QN_BYTES_PER_GC_BLOCK;
    info->free = free_blocks * QN_BYTES_PER_GC_BLOCK;
    info->max_new_split = gc_get_max_new_split();
}

bool gc_is_locked(void) {
    return LOCK_DEPTH != 0;
}

bool gc_alloc_possible(void) {
    return MEM.area.gc_pool_start != nullptr;
}

bool gc_ptr_on_heap(const void *ptr) {
    return area_of((uintptr_t)ptr) != nullptr;
}

qn_state_mem_area_t *gc_get_ptr_area(const void *ptr) {
    return area_of((uintptr_t)ptr);
}

void gc_lock(void) {
    LOCK_DEPTH = (uint16_t)(LOCK_DEPTH + 2);
}

void gc_unlock(void) {
    LOCK_DEPTH = (uint16_t)(LOCK_DEPTH - 2);
}
