// Intrusive queues behind k_fifo and k_lifo: the first word of each item links it to the next.
#include "platform/kernel_internal.h"

// Items form a singly linked list from head to tail, with the link stored in the item's own
// memory, so nothing is allocated and an item can be in one queue at a time. queue_insert serves a
// waiting getter first and links the item only if there is none; k_queue_get unlinks the head or
// waits for such a hand-over. head and tail are both NULL when the queue is empty, and all changes
// are made under z_klock.
static void *&link_of(void *item) { return *(void **)item; }

void k_queue_init(struct k_queue *queue) {
    z_klock_guard guard;
    *queue = {};
}

// A waiting getter takes the item directly; otherwise it is linked in at the head or the tail.
static void queue_insert(struct k_queue *queue, void *data, bool at_tail) {
    z_klock_guard guard;
    struct k_thread *getter = z_wait_q_first(&queue->wait_q);
    if (getter) {
        getter->_wdata = data;
        z_wake(getter, 0);
        return;
    }
    if (at_tail) {
        link_of(data) = NULL;
        if (queue->tail) {
            link_of(queue->tail) = data;
        } else {
            queue->head = data;
        }
        queue->tail = data;
    } else {
        link_of(data) = queue->head;
        queue->head = data;
        // Prepending to an empty queue makes the item its tail too; a later append would otherwise
        // overwrite head and lose it.
        if (queue->tail == NULL) {
            queue->tail = data;
        }
    }
    z_poll_notify(queue, K_POLL_TYPE_DATA_AVAILABLE, K_POLL_STATE_DATA_AVAILABLE);
}

void k_queue_append(struct k_queue *queue, void *data) { queue_insert(queue, data, true); }
void k_queue_prepend(struct k_queue *queue, void *data) { queue_insert(queue, data, false); }

void *k_queue_get(struct k_queue *queue, k_timeout_t timeout) {
    z_klock_guard guard;
    void *item = queue->head;
    if (item) {
        queue->head = link_of(item);
        if (queue->head == NULL) {
            queue->tail = NULL;
        }
        return item;
    }
    struct k_thread *self = z_current();
    // The getter's record is the mailbox: queue_insert stores the item there before waking it. A
    // time-out or K_NO_WAIT gives a nonzero rc and so NULL.
    self->_wdata = NULL;
    int rc = z_wait(&queue->wait_q, timeout, -EAGAIN);
    return rc == 0 ? self->_wdata : NULL;
}

bool k_queue_remove(struct k_queue *queue, void *data) {
    z_klock_guard guard;
    // The list has no back links, so the item before is carried along to be relinked, and it
    // becomes the tail when the last item goes.
    void *before = NULL;
    for (void *item = queue->head; item != NULL; before = item, item = link_of(item)) {
        if (item != data) {
            continue;
        }
        if (before) {
            link_of(before) = link_of(item);
        } else {
            queue->head = link_of(item);
        }
        if (queue->tail == item) {
            queue->tail = before;
        }
        return true;
    }
    return false;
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

// Ends the wait of the first getter only, which then returns NULL; pollers of the queue get
// -EINTR.
void k_queue_cancel_wait(struct k_queue *queue) {
    z_klock_guard guard;
    struct k_thread *getter = z_wait_q_first(&queue->wait_q);
    if (getter) {
        getter->_wdata = NULL;
        z_wake(getter, 0);
    }
    z_poll_notify(queue, K_POLL_TYPE_DATA_AVAILABLE, K_POLL_STATE_CANCELLED);
}
