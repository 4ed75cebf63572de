// Mutexes (recursive for the owner, handed straight to the next waiter), counting semaphores
// and event flags.
#include "platform/kernel_internal.h"

// The three object types share one pattern: under z_klock a call takes what it needs if it is
// available, and otherwise sleeps on the object's wait queue. The releasing side completes the
// operation for the waiter before waking it, by setting the owner, passing on the count or storing
// the matched flags. A woken thread therefore needs no second check, and a third thread cannot
// slip in between.
int k_mutex_init(struct k_mutex *mutex) {
    z_klock_guard guard;
    *mutex = {};
    return 0;
}

int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout) {
    struct k_thread *self = z_current();
    z_klock_guard guard;
    // The count, not the owner, tells whether the mutex is free. An owner locking again goes one
    // deeper and must unlock as many times.
    if (mutex->lock_count == 0 || mutex->owner == self) {
        mutex->owner = self;
        mutex->lock_count++;
        return 0;
    }
    if (!z_may_block(timeout)) {
        return -EBUSY;
    }
    // On success the unlocking thread has already made this thread the owner.
    return z_wait(&mutex->wait_q, timeout, -EAGAIN);
}

int k_mutex_unlock(struct k_mutex *mutex) {
    struct k_thread *self = z_current();
    z_klock_guard guard;
    if (mutex->lock_count == 0) {
        return -EINVAL;
    }
    if (mutex->owner != self) {
        return -EPERM;
    }
    if (--mutex->lock_count > 0) {
        return 0;
    }
    struct k_thread *next = z_wait_q_first(&mutex->wait_q);
    if (next) {
        // lock_count goes straight from 0 to 1 under the same lock, so a thread calling
        // k_mutex_lock before next has run finds the mutex taken.
        mutex->owner = next;
        mutex->lock_count = 1;
        z_wake(next, 0);
    } else {
        mutex->owner = NULL;
    }
    return 0;
}

int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit) {
    if (limit == 0 || initial_count > limit) {
        return -EINVAL;
    }
    z_klock_guard guard;
    *sem = {};
    sem->count = initial_count;
    sem->limit = limit;
    return 0;
}

int k_sem_take(struct k_sem *sem, k_timeout_t timeout) {
    z_klock_guard guard;
    if (sem->count > 0) {
        sem->count--;
        return 0;
    }
    if (!z_may_block(timeout)) {
        return -EBUSY;
    }
    return z_wait(&sem->wait_q, timeout, -EAGAIN);
}

void k_sem_give(struct k_sem *sem) {
    z_klock_guard guard;
    struct k_thread *waiter = z_wait_q_first(&sem->wait_q);
    if (waiter) {
        // The count stays 0, as this unit goes to the waiter; raising it too would let two threads
        // through for one give.
        z_wake(waiter, 0);
        return;
    }
    // A give at the limit is dropped: with limit 1 and count 1, the count stays 1.
    if (sem->count < sem->limit) {
        sem->count++;
    }
    z_poll_notify(sem, K_POLL_TYPE_SEM_AVAILABLE, K_POLL_STATE_SEM_AVAILABLE);
}

void k_sem_reset(struct k_sem *sem) {
    z_klock_guard guard;
    sem->count = 0;
    // Waiters get the same -EAGAIN as on a time-out, so they cannot tell the two apart.
    z_wake_all(&sem->wait_q, -EAGAIN);
}

unsigned int k_sem_count_get(struct k_sem *sem) {
    z_klock_guard guard;
    return sem->count;
}

void k_event_init(struct k_event *event) {
    z_klock_guard guard;
    *event = {};
}

// Wakes every waiter whose condition the flags now meet, handing it the flags it waited for.
static void event_changed(struct k_event *event) {
    struct k_thread *waiter = z_wait_q_first(&event->wait_q);
    while (waiter) {
        // Saved before z_wake, which takes the waiter off the queue and clears its _wnext.
        struct k_thread *next = waiter->_wnext;
        uint32_t match = event->events & waiter->_wbits;
        // With flags 0x5 and a wait for 0x6, the match is 0x4: enough for Z_WAIT_ANY, not for
        // Z_WAIT_ALL.
        bool met = waiter->_wopt == Z_WAIT_ALL ? match == waiter->_wbits : match != 0;
        if (met) {
            waiter->_wbits = match;
            z_wake(waiter, 0);
        }
        waiter = next;
    }
}

// Only bits in mask change, taking their value from events: 0x5 with events 0x2 and mask 0x3
// becomes 0x6. Posting uses events as its own mask, so it only sets bits, and clearing passes 0 as
// the new value.
static uint32_t event_update(struct k_event *event, uint32_t events, uint32_t mask) {
    z_klock_guard guard;
    uint32_t previous = event->events;
    event->events = (previous & ~mask) | (events & mask);
    event_changed(event);
    return previous;
}

uint32_t k_event_post(struct k_event *event, uint32_t events) { return event_update(event, events, events); }
uint32_t k_event_set(struct k_event *event, uint32_t events) { return event_update(event, events, UINT32_MAX); }
uint32_t k_event_set_masked(struct k_event *event, uint32_t events, uint32_t events_mask) {
    return event_update(event, events, events_mask);
}
uint32_t k_event_clear(struct k_event *event, uint32_t events) { return event_update(event, 0, events); }

uint32_t k_event_test(struct k_event *event, uint32_t events_mask) {
    z_klock_guard guard;
    return event->events & events_mask;
}

static uint32_t event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout,
                           uint8_t option) {
    z_klock_guard guard;
    if (reset) {
        // Clears every flag, not just those asked for, so only flags posted from now on can
        // satisfy the wait.
        event->events = 0;
    }
    uint32_t match = event->events & events;
    if (option == Z_WAIT_ALL ? match == events : match != 0) {
        return match;
    }
    struct k_thread *self = z_current();
    self->_wbits = events;
    self->_wopt = option;
    int rc = z_wait(&event->wait_q, timeout, -EAGAIN);
    self->_wopt = 0;
    // event_changed has replaced the wanted bits in _wbits with the matched ones. Reading
    // event->events instead could miss flags cleared since the wake.
    return rc == 0 ? self->_wbits : 0;
}

uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, Z_WAIT_ANY);
}

uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, Z_WAIT_ALL);
}
