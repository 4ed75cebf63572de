// Pairing heap: meld, a single left-to-right pairing pass after a root leaves, and delete of any node
// by splicing the pairing of its children where it stood. Relies on py/pairheap.h.
#include "py/pairheap.h"

static inline bool is_parent_link(const qn_pairheap_t *next) {
    return ((uintptr_t)next & 1) != 0;
}
static inline qn_pairheap_t *parent_link(qn_pairheap_t *parent) {
    return (qn_pairheap_t *)((uintptr_t)parent | 1);
}
static inline qn_pairheap_t *parent_of_link(qn_pairheap_t *next) {
    return (qn_pairheap_t *)((uintptr_t)next & ~(uintptr_t)1);
}

// The mark a root carries: the last child of no parent.
static qn_pairheap_t *const ROOT_LINK = parent_link(nullptr);

// Ties take the second heap, so a node melded in front of an existing heap goes after its equals.
static qn_pairheap_t *meld(qn_pairheap_lt_t lt, qn_pairheap_t *h1, qn_pairheap_t *h2) {
    if (h1 == nullptr) {
        return h2;
    }
    if (h2 == nullptr) {
        return h1;
    }
    if (lt(h1, h2)) {
        if (h1->child == nullptr) {
            h1->child = h2;
        } else {
            h1->child_last->next = h2;
        }
        h1->child_last = h2;
        h2->next = parent_link(h1);
        return h1;
    }
    h1->next = h2->child;
    h2->child = h1;
    if (h1->next == nullptr) {
        h2->child_last = h1;
        h1->next = parent_link(h2);
    }
    return h2;
}

// One pass over a sibling list: meld neighbours two by two into an accumulator. The result's next is null.
static qn_pairheap_t *pairing(qn_pairheap_lt_t lt, qn_pairheap_t *child) {
    if (child == nullptr) {
        return nullptr;
    }
    qn_pairheap_t *heap = nullptr;
    for (;;) {
        qn_pairheap_t *n1 = child;
        qn_pairheap_t *after1 = n1->next;
        n1->next = nullptr;
        if (is_parent_link(after1)) {
            heap = meld(lt, heap, n1);
            break;
        }
        qn_pairheap_t *n2 = after1;
        qn_pairheap_t *after2 = n2->next;
        n2->next = nullptr;
        heap = meld(lt, heap, meld(lt, n1, n2));
        if (is_parent_link(after2)) {
            break;
        }
        child = after2;
    }
    heap->next = nullptr;
    return heap;
}

static qn_pairheap_t *as_root(qn_pairheap_t *heap) {
    if (heap != nullptr) {
        heap->next = ROOT_LINK;
    }
    return heap;
}

qn_pairheap_t *qn_pairheap_push(qn_pairheap_lt_t lt, qn_pairheap_t *heap, qn_pairheap_t *node) {
    node->child = nullptr;
    return as_root(meld(lt, node, heap));
}

// Detaches the root and returns the pairing of its children.
static qn_pairheap_t *remove_root(qn_pairheap_lt_t lt, qn_pairheap_t *root) {
    qn_pairheap_t *children = root->child;
    root->child = nullptr;
    root->next = nullptr;
    return as_root(pairing(lt, children));
}

qn_pairheap_t *qn_pairheap_pop(qn_pairheap_lt_t lt, qn_pairheap_t *heap) {
    return remove_root(lt, heap);
}

qn_pairheap_t *qn_pairheap_delete(qn_pairheap_lt_t lt, qn_pairheap_t *heap, qn_pairheap_t *node) {
    if (node == heap) {
        return remove_root(lt, node);
    }
    if (node->next == nullptr) {
        return heap;
    }
    qn_pairheap_t *link = node->next;
    while (!is_parent_link(link)) {
        link = link->next;
    }
    qn_pairheap_t *parent = parent_of_link(link);
    if (parent == nullptr) {
        return heap;  // the root of another heap
    }
    qn_pairheap_t *old_next = node->next;
    if (parent->child == node && node->child == nullptr) {
        parent->child = is_parent_link(old_next) ? nullptr : old_next;
        node->next = nullptr;
        return heap;
    }
    qn_pairheap_t *children = node->child;
    node->child = nullptr;
    node->next = nullptr;
    qn_pairheap_t *replacement = pairing(lt, children);
    qn_pairheap_t *prev = nullptr;
    if (parent->child != node) {
        prev = parent->child;
        while (prev->next != node) {
            prev = prev->next;
        }
    }
    if (replacement == nullptr) {
        // Only a later sibling without children gets here (a first one was handled above).
        prev->next = old_next;
        if (is_parent_link(old_next)) {
            parent->child_last = prev;
        }
        return heap;
    }
    if (prev == nullptr) {
        parent->child = replacement;
    } else {
        prev->next = replacement;
    }
    replacement->next = old_next;
    if (is_parent_link(old_next)) {
        parent->child_last = replacement;
    }
    return heap;
}
