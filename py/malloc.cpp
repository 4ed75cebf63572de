// The allocation front end over the collected heap (py/gc.h): raising and quiet forms, tracked
// allocations linked from the interpreter state, and the MemoryError of a failed allocation.
#include <string.h>
#include "py/gc.h"
#include "py/misc.h"
#include "py/objexcept.h"
#include "py/qnstate.h"

void *m_malloc_helper(size_t num_bytes, uint8_t flags) {
    unsigned gc_flags = 0;
    if (!(flags & M_FLAG_SCAN)) {
        gc_flags |= GC_FLAG_NO_SCAN;
    }
    if (flags & M_FLAG_FINALISER) {
        gc_flags |= GC_FLAG_FINALISER;
    }
    void *ptr = gc_alloc(num_bytes, gc_flags);
    if (ptr == nullptr && num_bytes != 0 && (flags & M_FLAG_RAISE)) {
        m_malloc_fail(num_bytes);
    }
    return ptr;
}

void *m_malloc(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_FLAG_RAISE | M_FLAG_SCAN);
}

// Every block comes zero-filled, so this is m_malloc under a name that states the caller's need.
void *m_malloc0(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_FLAG_RAISE | M_FLAG_SCAN);
}

void *m_malloc_maybe(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_FLAG_SCAN);
}

void *m_malloc_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, M_FLAG_RAISE);
}

void *m_malloc_maybe_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, 0);
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *new_ptr = gc_realloc(ptr, new_num_bytes, true);
    if (new_ptr == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return new_ptr;
}

void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) {
    gc_free(ptr);
}

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    qn_raise_msg_varg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
        (unsigned)num_bytes);
}

// Tracked memory: a {prev, next} header before the caller's bytes. The list hangs off a root of the
// state, so the memory lives until m_tracked_free even when no object refers to it.
typedef struct _m_tracked_node_t {
    struct _m_tracked_node_t *prev;
    struct _m_tracked_node_t *next;
} tracked_node_t;

static_assert(sizeof(tracked_node_t) == 8, "tracked allocations carry an 8-byte header");

void *m_tracked_calloc(size_t nmemb, size_t size) {
    if (size != 0 && nmemb > (SIZE_MAX - sizeof(tracked_node_t)) / size) {
        return nullptr;
    }
    tracked_node_t *node = (tracked_node_t *)m_malloc_maybe(sizeof(tracked_node_t) + nmemb * size);
    if (node == nullptr) {
        return nullptr;
    }
    tracked_node_t *head = (tracked_node_t *)qn_state_ctx.vm.m_tracked_head;
    node->prev = nullptr;
    node->next = head;
    if (head != nullptr) {
        head->prev = node;
    }
    qn_state_ctx.vm.m_tracked_head = node;
    return node + 1;
}

void m_tracked_free(void *ptr_in) {
    if (ptr_in == nullptr) {
        return;
    }
    tracked_node_t *node = (tracked_node_t *)ptr_in - 1;
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        qn_state_ctx.vm.m_tracked_head = node->next;
    }
    m_free(node);
}
