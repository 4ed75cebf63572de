// Message queues: a ring of fixed-size messages in the caller's buffer. A message meets a waiting
// receiver (or a waiting sender's message meets the freed slot) directly, so order is kept.
#include <string.h>
#include "platform/kernel_internal.h"

void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs) {
    z_klock_guard guard;
    *msgq = {};
    msgq->msg_size = msg_size;
    msgq->max_msgs = max_msgs;
    msgq->buffer_start = buffer;
    msgq->buffer_end = buffer + msg_size * max_msgs;
    msgq->read_ptr = msgq->write_ptr = buffer;
}

static void ring_write(struct k_msgq *msgq, const void *data) {
    memcpy(msgq->write_ptr, data, msgq->msg_size);
    msgq->write_ptr += msgq->msg_size;
    if (msgq->write_ptr == msgq->buffer_end) {
        msgq->write_ptr = msgq->buffer_start;
    }
    msgq->used_msgs++;
}

static void ring_read(struct k_msgq *msgq, void *data) {
    memcpy(data, msgq->read_ptr, msgq->msg_size);
    msgq->read_ptr += msgq->msg_size;
    if (msgq->read_ptr == msgq->buffer_end) {
        msgq->read_ptr = msgq->buffer_start;
    }
    msgq->used_msgs--;
}

// Receivers wait only while the queue is empty and senders only while it is full, so the waiters
// of one queue are all of one kind.
int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout) {
    z_klock_guard guard;
    struct k_thread *receiver = msgq->used_msgs == 0 ? z_wait_q_first(&msgq->wait_q) : NULL;
    if (receiver) {
        memcpy(receiver->_wdata, data, msgq->msg_size);
        z_wake(receiver, 0);
        return 0;
    }
    if (msgq->used_msgs < msgq->max_msgs) {
        ring_write(msgq, data);
        z_poll_notify(msgq, K_POLL_TYPE_MSGQ_DATA_AVAILABLE, K_POLL_STATE_MSGQ_DATA_AVAILABLE);
        return 0;
    }
    if (!z_may_block(timeout)) {
        return -ENOMSG;
    }
    z_current()->_wdata = const_cast<void *>(data);
    return z_wait(&msgq->wait_q, timeout, -EAGAIN);
}

int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout) {
    z_klock_guard guard;
    if (msgq->used_msgs > 0) {
        ring_read(msgq, data);
        struct k_thread *sender = z_wait_q_first(&msgq->wait_q);
        if (sender) {
            ring_write(msgq, sender->_wdata);
            z_wake(sender, 0);
        }
        return 0;
    }
    if (!z_may_block(timeout)) {
        return -ENOMSG;
    }
    z_current()->_wdata = data;
    return z_wait(&msgq->wait_q, timeout, -EAGAIN);
}

int k_msgq_peek(struct k_msgq *msgq, void *data) {
    z_klock_guard guard;
    if (msgq->used_msgs == 0) {
        return -ENOMSG;
    }
    memcpy(data, msgq->read_ptr, msgq->msg_size);
    return 0;
}

void k_msgq_purge(struct k_msgq *msgq) {
    z_klock_guard guard;
    // Waiters of a non-empty queue are senders; receivers of an empty one keep waiting.
    if (msgq->used_msgs > 0) {
        z_wake_all(&msgq->wait_q, -ENOMSG);
    }
    msgq->used_msgs = 0;
    msgq->read_ptr = msgq->write_ptr;
}

uint32_t k_msgq_num_used_get(struct k_msgq *msgq) {
    z_klock_guard guard;
    return msgq->used_msgs;
}

uint32_t k_msgq_num_free_get(struct k_msgq *msgq) {
    z_klock_guard guard;
    return msgq->max_msgs - msgq->used_msgs;
}
