// Intrusive queues behind k_fifo and k_lifo: the first word of each item links it to the next.
#include "platform/kernel_internal.h"
#include "platform/kernel_slist.h"

// Passes items from producers to getters under z_klock: an insert gives the item to a waiting
// getter through its _wdata field, or else links it for a later k_queue_get. The link lies inside
// the item, so an item must stay alive while queued and can be in one list at a time.
void k_queue_init(struct k_queue *queue) {
    z_klock_guard guard;
    *queue = {};
}

// A waiting getter takes the item directly; otherwise it is linked in at the head or the tail.
static void queue_insert(struct k_queue *queue, void *data, bool at_tail) {
    z_klock_guard guard;
    // Getters wait only while the list is empty, because k_queue_get takes a linked item first, so
    // a direct hand-over skips no older item.
    struct k_thread *getter = z_wait_q_first(&queue->wait_q);
    if (getter) {
        getter->_wdata = data;
        z_wake(getter, 0);
        return;
    }
    if (at_tail) {
        z_slist_append(queue->head, queue->tail, data);
    } else {
        z_slist_prepend(queue->head, queue->tail, data);
    }
    z_poll_notify(queue, K_POLL_TYPE_DATA_AVAILABLE, K_POLL_STATE_DATA_AVAILABLE);
}

void k_queue_append(struct k_queue *queue, void *data) { queue_insert(queue, data, true); }
void k_queue_prepend(struct k_queue *queue, void *data) { queue_insert(queue, data, false); }

void *k_queue_get(struct k_queue *queue, k_timeout_t timeout) {
    z_klock_guard guard;
    void *item = z_slist_get(queue->head, queue->tail);
    if (item) {
        return item;
    }
    struct k_thread *self = z_current();
    self->_wdata = NULL;
    // A time-out, or K_NO_WAIT on an empty queue, gives -EAGAIN and so NULL.
    int rc = z_wait(&queue->wait_q, timeout, -EAGAIN);
    return rc == 0 ? self->_wdata : NULL;
}

bool k_queue_remove(struct k_queue *queue, void *data) {
    z_klock_guard guard;
    return z_slist_remove(queue->head, queue->tail, data);
}

int k_queue_is_empty(struct k_queue *queue) {
    z_klock_guard guard;
    return queue->head == NULL;
}

void *k_queue_peek_head(struct k_queue *queue) {
    z_klock_guard guard;
    return queue->head;
}

void *k_queue_peek_tail(struct k_queue *queue) {
    z_klock_guard guard;
    return queue->tail;
}

void k_queue_cancel_wait(struct k_queue *queue) {
    z_klock_guard guard;
    struct k_thread *getter = z_wait_q_first(&queue->wait_q);
    if (getter) {
        // Result 0 with a null item makes k_queue_get return NULL before its time-out. One getter
        // is released per call.
        getter->_wdata = NULL;
        z_wake(getter, 0);
    }
    z_poll_notify(queue, K_POLL_TYPE_DATA_AVAILABLE, K_POLL_STATE_CANCELLED);
}
