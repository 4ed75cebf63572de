// Kernel timers: one-shot or periodic deadlines on the kernel clock whose expiry function runs in
// interrupt context. Starting and stopping mask interrupts, so they never overlap a running expiry.
#include "platform/kernel_internal.h"

// A running timer is an entry in the kernel's deadline list, and timeout.linked tells whether it
// is running. k_timer_start adds the entry, z_timer_expired_locked counts each expiry in status
// and re-arms a periodic timer, and the status calls hand out that count and set it back to 0.
// Start and stop take the interrupt lock before z_klock, as the lock order demands. Initialise a
// timer only while it is not running, since this wipes its list links.
void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    *timer = {};
    timer->timeout.kind = Z_TIMEOUT_TIMER;
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
}

void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    // A start with K_FOREVER changes nothing; a timer already running keeps its deadline.
    if (K_TIMEOUT_EQ(duration, K_FOREVER)) {
        return;
    }
    unsigned int key = irq_lock();
    {
        z_klock_guard guard;
        bool periodic = !K_TIMEOUT_EQ(period, K_NO_WAIT) && !K_TIMEOUT_EQ(period, K_FOREVER) && period.ticks > 0;
        timer->period = periodic ? period.ticks : 0;
        timer->status = 0;
        timer->timeout.kind = Z_TIMEOUT_TIMER;
        // At least one tick ahead, so a timer restarted from its own expiry cannot fire endlessly at one instant.
        int64_t earliest = z_now() + 1;
        int64_t deadline = z_deadline(duration);
        z_timeout_add(&timer->timeout, deadline < earliest ? earliest : deadline);
    }
    irq_unlock(key);
}

void k_timer_stop(struct k_timer *timer) {
    unsigned int key = irq_lock();
    bool was_running;
    {
        z_klock_guard guard;
        was_running = timer->timeout.linked;
        z_timeout_remove(&timer->timeout);
        z_wake_all(&timer->wait_q, 0);
    }
    irq_unlock(key);
    // The stop function runs after z_klock is released, so it may call timer functions itself, and
    // only if a deadline was still pending.
    if (was_running && timer->stop_fn) {
        timer->stop_fn(timer);
    }
}

void z_timer_expired_locked(struct k_timer *timer) {
    timer->status++;
    if (timer->period > 0) {
        // Counted from the old deadline, not from now, so periods do not drift: deadline 100 with
        // period 10 gives 110, even when handled late.
        z_timeout_add(&timer->timeout, timer->timeout.deadline + timer->period);
    }
    z_wake_all(&timer->wait_q, 0);
}

uint32_t k_timer_status_get(struct k_timer *timer) {
    z_klock_guard guard;
    uint32_t status = timer->status;
    timer->status = 0;
    return status;
}

uint32_t k_timer_status_sync(struct k_timer *timer) {
    z_klock_guard guard;
    // Expiries already counted return at once, and a stopped timer never blocks. If k_timer_stop
    // ends the wait, the result is 0.
    if (timer->status == 0 && timer->timeout.linked) {
        z_wait(&timer->wait_q, K_FOREVER, 0);
    }
    uint32_t status = timer->status;
    timer->status = 0;
    return status;
}

k_ticks_t k_timer_expires_ticks(const struct k_timer *timer) { return z_timeout_expires(&timer->timeout); }
k_ticks_t k_timer_remaining_ticks(const struct k_timer *timer) { return z_timeout_remaining(&timer->timeout); }

uint32_t k_timer_remaining_get(struct k_timer *timer) {
    return (uint32_t)k_ticks_to_ms_floor64((uint64_t)k_timer_remaining_ticks(timer));
}
