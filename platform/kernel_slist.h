// Singly-linked lists with a tail pointer, linked through each item's first word: the items of a k_queue
// and the k_work items of a work queue. The caller holds z_klock.
#pragma once
#include <stddef.h>

template <typename T>
static inline T *&z_slist_link(T *item) {
    return *(T **)item;
}

template <typename T>
static inline void z_slist_append(T *&head, T *&tail, T *item) {
    z_slist_link(item) = NULL;
    if (tail) {
        z_slist_link(tail) = item;
    } else {
        head = item;
    }
    tail = item;
}

template <typename T>
static inline void z_slist_prepend(T *&head, T *&tail, T *item) {
    z_slist_link(item) = head;
    head = item;
    if (tail == NULL) {
        tail = item;
    }
}

// The first item, unlinked; null when the list is empty.
template <typename T>
static inline T *z_slist_get(T *&head, T *&tail) {
    T *item = head;
    if (item) {
        head = z_slist_link(item);
        if (head == NULL) {
            tail = NULL;
        }
        z_slist_link(item) = NULL;
    }
    return item;
}

// Unlinks item; false when it is not in the list.
template <typename T>
static inline bool z_slist_remove(T *&head, T *&tail, T *item) {
    T *before = NULL;
    for (T *at = head; at != NULL; before = at, at = z_slist_link(at)) {
        if (at != item) {
            continue;
        }
        if (before) {
            z_slist_link(before) = z_slist_link(at);
        } else {
            head = z_slist_link(at);
        }
        if (tail == at) {
            tail = before;
        }
        z_slist_link(at) = NULL;
        return true;
    }
    return false;
}
