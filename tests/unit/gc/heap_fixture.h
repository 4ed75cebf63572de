// A fresh interpreter state with an 8 KiB first heap area over a static buffer, and helpers that read
// the block tables and catch exceptions raised through nlr.
#pragma once
#include <string.h>
#include <initializer_list>
#include <string>
#include "py/gc.h"
#include "py/misc.h"
#include "support/interp_fixture.h"

enum BlockKind : unsigned { KIND_FREE = 0, KIND_HEAD = 1, KIND_TAIL = 2, KIND_MARK = 3, KIND_OFF_HEAP = 99 };

inline unsigned block_kind(const void *p) {
    qn_state_mem_area_t *area = gc_get_ptr_area(p);
    if (area == nullptr) {
        return KIND_OFF_HEAP;
    }
    size_t b = ((uintptr_t)p - (uintptr_t)area->gc_pool_start) / QN_BYTES_PER_GC_BLOCK;
    return (area->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3;
}

inline bool table_bit(const void *p, bool finaliser_table) {
    qn_state_mem_area_t *area = gc_get_ptr_area(p);
    size_t b = ((uintptr_t)p - (uintptr_t)area->gc_pool_start) / QN_BYTES_PER_GC_BLOCK;
    const byte *t = finaliser_table ? area->gc_finaliser_table_start : area->gc_collect_table_start;
    return (t[b / 8] >> (b % 8)) & 1;
}

// Blocks of the allocation that starts at p.
inline size_t alloc_blocks(const void *p) {
    size_t n = 1;
    while (block_kind((const byte *)p + n * QN_BYTES_PER_GC_BLOCK) == KIND_TAIL) {
        n++;
    }
    return n;
}

inline size_t area_count() {
    size_t n = 0;
    for (qn_state_mem_area_t *a = &qn_state_ctx.mem.area; a != nullptr; a = a->next) {
        n++;
    }
    return n;
}

// A word the conservative scan never takes for a pointer (odd), so a test can remember garbage.
inline uintptr_t hide(const void *p) { return (uintptr_t)p | 1; }
inline void *unhide(uintptr_t w) { return (void *)(w & ~(uintptr_t)1); }

// A collection that sees only these roots (plus the state's own), never the machine stack.
inline void collect_with_roots(std::initializer_list<void *> roots) {
    void *arr[16] = {};
    size_t n = 0;
    for (void *r : roots) {
        arr[n++] = r;
    }
    gc_collect_start();
    gc_collect_root(arr, n);
    gc_collect_end();
}

constexpr size_t FIRST_AREA_BYTES = 8192;

using HeapTest = InterpreterTest<FIRST_AREA_BYTES, TestInit::heap_only>;
