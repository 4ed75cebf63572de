// Shared inside the kernel only: the kernel lock, waiting and waking, the deadline list and the
// interrupt-lock bookkeeping that a blocking wait gives up and takes back.
#pragma once
#include <pthread.h>
#include <time.h>
#include "platform/kernel.h"

// Lock order: the scheduler lock, then the interrupt lock, then z_klock. z_klock guards the state of
// every kernel object and is held only briefly; nothing blocks while holding it except in z_wait.
extern pthread_mutex_t z_klock;

struct z_klock_guard {
    z_klock_guard() { pthread_mutex_lock(&z_klock); }
    ~z_klock_guard() { pthread_mutex_unlock(&z_klock); }
    z_klock_guard(const z_klock_guard &) = delete;
    z_klock_guard &operator=(const z_klock_guard &) = delete;
};

enum : uint8_t { Z_TIMEOUT_WAIT = 1, Z_TIMEOUT_TIMER, Z_TIMEOUT_WORK };
enum : uint8_t { Z_THREAD_RUNNING = 0, Z_THREAD_WAITING, Z_THREAD_READY, Z_THREAD_DEAD };
enum : uint8_t { Z_WAIT_ANY = 0, Z_WAIT_ALL = 1, Z_WAIT_SLEEP = 2 };

#define Z_DEADLINE_NEVER INT64_MAX

// The calling thread's record; a host thread the kernel did not create gets one on first use.
struct k_thread *z_current(void);
void z_set_current(struct k_thread *thread);  // a thread the kernel started binds its record
// Whether a wait with this time-out may block: never with K_NO_WAIT, never in interrupt context.
static inline bool z_may_block(k_timeout_t timeout) { return !K_TIMEOUT_EQ(timeout, K_NO_WAIT) && !k_is_in_isr(); }
void z_thread_host_init(struct k_thread *thread);
pthread_cond_t *z_thread_cond(struct k_thread *thread);

// Blocks the current thread (z_klock held; held again on return) on `queue` (may be NULL) until it is
// woken or the time-out runs out, in which case the result is `timeout_result`. K_NO_WAIT, a deadline
// already past, and any call in interrupt context return `timeout_result` at once. While blocked the
// thread gives up its interrupt and scheduler locks, as a thread that blocks on the board does.
int z_wait(_wait_q_t *queue, k_timeout_t timeout, int timeout_result);
// Ends a thread's wait with `result` (z_klock held).
void z_wake(struct k_thread *thread, int result);
struct k_thread *z_wait_q_first(_wait_q_t *queue);
void z_wake_all(_wait_q_t *queue, int result);

// Absolute tick of a time-out, Z_DEADLINE_NEVER for K_FOREVER.
int64_t z_deadline(k_timeout_t timeout);
int64_t z_now(void);
// The host's monotonic clock `ns` from now, for timed host waits.
struct timespec z_monotonic_after_ns(uint64_t ns);
// The sorted deadline list (z_klock held). Equal deadlines expire in the order they were added.
void z_timeout_add(struct _timeout *to, int64_t deadline);
void z_timeout_remove(struct _timeout *to);
// A pending time-out's deadline (absolute tick), and the ticks left until it; 0 for both when it is not pending.
k_ticks_t z_timeout_expires(const struct _timeout *to);
k_ticks_t z_timeout_remaining(const struct _timeout *to);

// Advancing the virtual clock waits for the threads it woke; these keep its books (z_klock held).
void z_settle_note(struct k_thread *thread);
void z_thread_state_set(struct k_thread *thread, uint8_t state);

// Interrupt context bookkeeping (irq.cpp).
struct z_lock_depths {
    unsigned int irq, sched;
};
z_lock_depths z_locks_release_all(void);
void z_locks_reacquire(z_lock_depths depths);
bool z_isr_enter(void);  // returns the previous state for z_isr_exit
void z_isr_exit(bool previous);

// Expiry hooks called from the clock with z_klock held.
void z_timer_expired_locked(struct k_timer *timer);
void z_work_timeout_locked(struct k_work_delayable *dwork);
// An object became ready: wake the k_poll callers watching it (z_klock held).
void z_poll_notify(void *obj, uint32_t type, uint32_t state);
