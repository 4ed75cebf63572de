// The collected heap: a conservative, non-moving mark-and-sweep collector over 16-byte blocks,
// in areas linked from the interpreter state (py/qnstate.h); further areas come from the outer heap.
#pragma once
#include "py/qnconfig.h"

// Rule for everyone who holds heap pointers in C++ code: only a pointer to the FIRST byte of an
// allocation keeps it alive; pointers into its middle are ignored by the collector. Optimised code
// may keep only a derived pointer (base + offset) in a register, so whenever a function walks into an
// object and may allocate (or call anything that can) before it is done, keep the base pointer live:
// in a volatile local, or by recomputing the derived pointer from the base after the call.

#define QN_BYTES_PER_GC_BLOCK (16)
#define QN_GC_BLOCKS_PER_ATB (4)
#define QN_GC_MARK_STACK_SIZE (64)

// Flags of gc_alloc.
#define GC_FLAG_FINALISER (1)  // run __del__ before the block is freed
#define GC_FLAG_NO_SCAN (2)    // contents are raw data: never scanned for pointers

// Runs of at least 4 << k blocks (k < QN_GC_RUN_HINTS) have a search hint each: every free block before ATB
// byte gc_run_hint[k] lies in a free run shorter than that, so their first fit can start there.
#define QN_GC_RUN_HINTS (8)

// One heap area: its tables and pool. Areas after the first store this record in their first 52 bytes.
typedef struct _qn_state_mem_area_t {
    struct _qn_state_mem_area_t *next;
    byte *gc_alloc_table_start;      // ATB: 2 bits per block (free, head, tail, marked head)
    size_t gc_alloc_table_byte_len;  // the area has 4 blocks per ATB byte
    byte *gc_finaliser_table_start;  // FTB: 1 bit per block, on heads that need __del__
    byte *gc_collect_table_start;    // CTB: 1 bit per block, on heads whose contents are scanned
    byte *gc_pool_start;
    byte *gc_pool_end;
    size_t gc_last_free_atb_index;  // every ATB byte below this index holds no free block
    size_t gc_last_used_block;      // highest block that may be in use
    uint16_t gc_run_hint[QN_GC_RUN_HINTS];  // ATB byte indexes (a lower value is always right)
} qn_state_mem_area_t;

// The memory part of the interpreter state.
typedef struct _qn_state_mem_t {
    qn_state_mem_area_t area;  // the first area
    byte *area_pool_min;       // lowest pool start over all areas
    byte *area_pool_max;       // highest pool end over all areas
    int gc_stack_overflow;     // the mark stack overflowed: some marked blocks are untraced
    // Words of allocations still to scan, [next, stop) each: the stack grows with the depth of the
    // data being traced, not with how many children one allocation has.
    struct {
        const uintptr_t *next;
        const uintptr_t *stop;
    } gc_mark_stack[QN_GC_MARK_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    uint16_t gc_blocks_since_collect;  // blocks allocated since the last collection, saturating
    qn_state_mem_area_t *gc_last_free_area;  // where allocation searches start; null while no heap exists
} qn_state_mem_t;

typedef struct _gc_info_t {
    size_t total;       // pool bytes of all areas
    size_t used;        // bytes in head and tail blocks
    size_t free;        // bytes in free blocks
    size_t max_free;    // longest run of free blocks, in blocks
    size_t num_1block;  // allocations of exactly one block
    size_t num_2block;  // allocations of exactly two blocks
    size_t max_block;   // largest allocation, in blocks
    size_t max_new_split;  // bytes the outer heap could still give for a new area
} gc_info_t;

// Pool bytes of all areas and bytes in use (head and tail blocks): what gc_info gives as total and
// used, counted a word of the allocation table at a time.
void gc_usage(size_t *total, size_t *used);

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit(void);

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);

// A full collection; the run loop supplies it (main/gc_roots.cpp) because it knows every root.
void gc_collect(void);
void gc_collect_start(void);
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
void gc_collect_end(void);
void gc_sweep_all(void);

// Largest block the collector may request from the outer heap for a new area (run-loop side).
size_t gc_get_max_new_split(void);
// Bytes an area must have for a pool of n_blocks blocks (including its record and tables).
size_t compute_heap_size(size_t n_blocks);

void gc_info(gc_info_t *info);
bool gc_is_locked(void);
bool gc_alloc_possible(void);
bool gc_ptr_on_heap(const void *ptr);
qn_state_mem_area_t *gc_get_ptr_area(const void *ptr);
void gc_lock(void);
void gc_unlock(void);
