// A fresh interpreter state with an 8 KiB first heap area over a static buffer, and helpers that read
// the block tables and catch exceptions raised through nlr.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include <initializer_list>
#include <string>
#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/qnstate.h"
#include "py/stackctrl.h"

extern "C" void *__libc_stack_end;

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

// Runs f; returns what it raised, or the null word.
template <typename F>
qn_obj_t catch_raise(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return QN_NULL_OBJ;
    }
    return (qn_obj_t)nlr.ret_val;
}

inline std::string exc_message(qn_obj_t exc) {
    qn_obj_exception_t *e = qn_obj_exception_get_native(exc);
    if (e->args == nullptr || e->args->len == 0) {
        return "";
    }
    return qn_obj_str_get_str(e->args->items[0]);
}

constexpr size_t FIRST_AREA_BYTES = 8192;

class HeapTest : public ::testing::Test {
protected:
    alignas(16) static inline byte heap_buf[FIRST_AREA_BYTES];

    void SetUp() override {
        memset(&qn_state_ctx, 0, sizeof(qn_state_ctx));
        // Everything the test body holds lies below the process's initial stack pointer.
        qn_stack_set_top(__libc_stack_end);
        qn_stack_set_limit(KORVY_STACK_SIZE);
        gc_init(heap_buf, heap_buf + sizeof(heap_buf));
    }

    void TearDown() override {
        if (qn_state_ctx.mem.gc_last_free_area != nullptr) {
            gc_deinit();
        }
    }
};
