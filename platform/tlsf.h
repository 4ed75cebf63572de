// Two-Level Segregated Fit allocator: O(1) malloc/free over caller-supplied pools; relies on nothing but libc.
// Blocks are 8-byte aligned. One allocator (the control record) may own several pools.
#pragma once
#include <stddef.h>

typedef void *tlsf_t;  // an allocator: its control record
typedef void *pool_t;  // one pool of an allocator

// Largest pool (and block) an allocator manages, in bytes.
#define TLSF_MAX_POOL_SIZE ((size_t)1 << 20)

// Creates an allocator whose control record takes the first tlsf_size() bytes of mem; the rest becomes its
// first pool. NULL when mem is misaligned or too small.
tlsf_t tlsf_create_with_pool(void *mem, size_t bytes);
// Creates an allocator without a pool in the tlsf_size() bytes at mem (8-byte aligned).
tlsf_t tlsf_create(void *mem);
// Adds bytes at mem as a further pool; NULL when the space, once aligned, cannot hold one block.
pool_t tlsf_add_pool(tlsf_t tlsf, void *mem, size_t bytes);
// The pool made by tlsf_create_with_pool.
pool_t tlsf_get_pool(tlsf_t tlsf);

// NULL when size is 0 or no free block is large enough.
void *tlsf_malloc(tlsf_t tlsf, size_t size);
// align must be a power of two.
void *tlsf_memalign(tlsf_t tlsf, size_t align, size_t size);
// NULL ptr allocates; size 0 frees and returns NULL; on failure the block is left as it was.
void *tlsf_realloc(tlsf_t tlsf, void *ptr, size_t size);
void tlsf_free(tlsf_t tlsf, void *ptr);  // ignores NULL

// Usable bytes of an allocated block (at least what was asked for).
size_t tlsf_block_size(void *ptr);
// The largest request that a free block of block_size usable bytes is sure to satisfy.
size_t tlsf_fit_size(tlsf_t tlsf, size_t block_size);

typedef void (*tlsf_walker)(void *ptr, size_t size, int used, void *user);
// Calls walker for every block of the pool in address order.
void tlsf_walk_pool(pool_t pool, tlsf_walker walker, void *user);
// Consistency checks of the free lists and bitmaps, and of one pool's block chain: 0 when sound.
int tlsf_check(tlsf_t tlsf);
int tlsf_check_pool(pool_t pool);

size_t tlsf_size(void);            // bytes of the control record
size_t tlsf_pool_overhead(void);   // bytes of a pool that no block can use
size_t tlsf_alloc_overhead(void);  // bytes each allocated block costs beyond its usable size
