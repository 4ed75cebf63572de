// k_poll: a thread waits on several objects at once; an object that becomes ready wakes the
// pollers watching it. Poll signals are the plain flag-and-result object made for this.
#include "platform/kernel_internal.h"

// k_poll first tests each event against its object and returns at once if one is ready. Otherwise
// the thread links its own record into the pollers list and sleeps in z_wait until z_poll_notify
// marks a matching event and wakes it, or the time-out ends. The list and the event arrays it
// reaches are used under z_klock. Nothing is reserved for a poller: it must still take the item or
// count itself and may find it gone.
static struct k_thread *pollers;  // threads blocked in k_poll, linked through _poll_next

void k_poll_event_init(struct k_poll_event *event, uint32_t type, int mode, void *obj) {
    event->tag = 0;
    event->type = type;
    event->state = K_POLL_STATE_NOT_READY;
    event->mode = (uint32_t)mode;
    event->obj = obj;
}

// Reads the object's fields directly, so z_klock must be held. An event of an unlisted type counts
// as not ready.
static uint32_t ready_state(const struct k_poll_event *event) {
    switch (event->type) {
        case K_POLL_TYPE_SIGNAL:
            return event->signal->signaled ? K_POLL_STATE_SIGNALED : 0;
        case K_POLL_TYPE_SEM_AVAILABLE:
            return event->sem->count > 0 ? K_POLL_STATE_SEM_AVAILABLE : 0;
        case K_POLL_TYPE_DATA_AVAILABLE:
            return event->queue->head != NULL ? K_POLL_STATE_DATA_AVAILABLE : 0;
        case K_POLL_TYPE_MSGQ_DATA_AVAILABLE:
            return event->msgq->used_msgs > 0 ? K_POLL_STATE_MSGQ_DATA_AVAILABLE : 0;
        default:
            return 0;
    }
}

static void pollers_remove(struct k_thread *thread) {
    for (struct k_thread **at = &pollers; *at != NULL; at = &(*at)->_poll_next) {
        if (*at == thread) {
            *at = thread->_poll_next;
            thread->_poll_next = NULL;
            return;
        }
    }
}

int k_poll(struct k_poll_event *events, int num_events, k_timeout_t timeout) {
    z_klock_guard guard;
    bool any_ready = false;
    for (int i = 0; i < num_events; i++) {
        uint32_t state = ready_state(&events[i]);
        if (state) {
            // Bits are only added to state here, so a caller that reuses its array must set state
            // back to K_POLL_STATE_NOT_READY first.
            events[i].state |= state;
            any_ready = true;
        }
    }
    if (any_ready) {
        return 0;
    }
    struct k_thread *self = z_current();
    self->_poll_events = events;
    self->_poll_count = num_events;
    self->_poll_next = pollers;
    pollers = self;
    // With no wait queue, only a notification or the deadline ends this wait; a k_sem_give cannot
    // pick this thread as a taker.
    int rc = z_wait(NULL, timeout, -EAGAIN);
    pollers_remove(self);
    self->_poll_events = NULL;
    self->_poll_count = 0;
    return rc;
}

void z_poll_notify(void *obj, uint32_t type, uint32_t state) {
    struct k_thread *poller = pollers;
    while (poller) {
        struct k_thread *next = poller->_poll_next;
        // A woken poller stays listed until it runs again, and _wdone keeps a second notification
        // from replacing its result.
        if (poller->_state == Z_THREAD_WAITING && !poller->_wdone) {
            bool hit = false;
            for (int i = 0; i < poller->_poll_count; i++) {
                struct k_poll_event *event = &poller->_poll_events[i];
                if (event->obj == obj && event->type == type) {
                    event->state |= state;
                    hit = true;
                }
            }
            if (hit) {
                z_wake(poller, state == K_POLL_STATE_CANCELLED ? -EINTR : 0);
            }
        }
        poller = next;
    }
}

void k_poll_signal_init(struct k_poll_signal *sig) {
    z_klock_guard guard;
    sig->signaled = 0;
    sig->result = 0;
}

// The signal stays raised until it is reset, so a k_poll that starts later still returns at once.
int k_poll_signal_raise(struct k_poll_signal *sig, int result) {
    z_klock_guard guard;
    sig->result = result;
    sig->signaled = 1;
    z_poll_notify(sig, K_POLL_TYPE_SIGNAL, K_POLL_STATE_SIGNALED);
    return 0;
}

void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result) {
    z_klock_guard guard;
    *signaled = sig->signaled;
    *result = sig->result;
}

void k_poll_signal_reset(struct k_poll_signal *sig) {
    z_klock_guard guard;
    sig->signaled = 0;
}
