// Pairing heap over nodes embedded in objects: meld, pop and delete of any node, ordered by the
// caller's less-than. Relies on py/obj.h only for the object header that makes every node an object.
#pragma once
#include "py/obj.h"

// A node. next is null for a node in no heap; else a sibling pointer, or (low bit set) the parent of
// the last child. A root's next is the tagged null parent, so every queued node has a non-null next.
typedef struct _qn_pairheap_t {
    qn_obj_base_t base;
    struct _qn_pairheap_t *child;
    struct _qn_pairheap_t *child_last;  // meaningful only while child is set
    struct _qn_pairheap_t *next;
} qn_pairheap_t;

typedef bool (*qn_pairheap_lt_t)(qn_pairheap_t *a, qn_pairheap_t *b);

static inline void qn_pairheap_init_node(qn_pairheap_t *node) {
    node->child = nullptr;
    node->child_last = nullptr;
    node->next = nullptr;
}

// The node sits in some heap (as root or below one).
static inline bool qn_pairheap_is_queued(const qn_pairheap_t *node) {
    return node->next != nullptr;
}

// Each returns the new root (null for an empty heap). push needs a node in no heap; of equal keys the
// node already in the heap stays first.
qn_pairheap_t *qn_pairheap_push(qn_pairheap_lt_t lt, qn_pairheap_t *heap, qn_pairheap_t *node);
// The root must exist; it leaves the heap.
qn_pairheap_t *qn_pairheap_pop(qn_pairheap_lt_t lt, qn_pairheap_t *heap);
// Takes node out of the heap that holds it, wherever it sits there; a node in no heap, or the root of
// another heap, stays put.
qn_pairheap_t *qn_pairheap_delete(qn_pairheap_lt_t lt, qn_pairheap_t *heap, qn_pairheap_t *node);
