// The kernel clock: uptime in ticks from the host's monotonic clock or from the test's virtual clock,
// the sorted list of deadlines, the clock thread that expires them in real time, and sleeping.
#include <sched.h>
#include "platform/kernel_internal.h"
#include "platform/sim_clock.h"

// Keeps kernel time in ticks of 100,000 ns (0.1 ms) and expires the deadlines of waits, timers and
// delayed work from one sorted list. On the real clock a background thread sleeps until the head
// is due and then runs process_due. On the virtual clock that thread stays idle, and
// sim_clock_advance steps the time from deadline to deadline, running process_due on its caller's
// thread. z_klock guards the list and the mode changes; the clock values are atomics, so z_now
// needs no lock.
#define NS_PER_TICK 100000LL

static int64_t monotonic_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct timespec z_monotonic_after_ns(uint64_t ns) {
    // The cap at half the int64_t range keeps a huge delay from overflowing when the current time
    // is added.
    int64_t at = monotonic_ns() + (int64_t)(ns > (uint64_t)INT64_MAX / 2 ? (uint64_t)INT64_MAX / 2 : ns);
    struct timespec ts = {(time_t)(at / 1000000000LL), (long)(at % 1000000000LL)};
    return ts;
}

// Uptime = (monotonic - boot) / NS_PER_TICK + offset; offset carries the virtual time across a
// return to the real clock. Read without locks from any context.
static int64_t boot_ns(void) {
    static const int64_t at_boot = monotonic_ns();
    return at_boot;
}
static int64_t real_offset_ticks;
static bool clock_virtual;
static int64_t virtual_now;

// The start is fixed before the clock is read: read the other way round, a reading taken while another
// thread fixes the start would lie before it and come out negative.
static int64_t since_boot_ns(void) {
    int64_t start = boot_ns();
    return monotonic_ns() - start;
}

static int64_t real_ticks(void) { return since_boot_ns() / NS_PER_TICK; }

// sim_clock_set_virtual stores the matching time or offset before it flips the flag, so a reader
// that sees the new mode also sees the value that belongs to it.
int64_t z_now(void) {
    if (__atomic_load_n(&clock_virtual, __ATOMIC_ACQUIRE)) {
        return __atomic_load_n(&virtual_now, __ATOMIC_ACQUIRE);
    }
    return real_ticks() + __atomic_load_n(&real_offset_ticks, __ATOMIC_ACQUIRE);
}

int64_t k_uptime_ticks(void) { return z_now(); }
int64_t k_uptime_get(void) { return z_now() / 10; }
uint32_t k_uptime_get_32(void) { return (uint32_t)k_uptime_get(); }
int64_t k_uptime_seconds(void) { return z_now() / CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

int64_t k_uptime_delta(int64_t *reftime) {
    int64_t now = k_uptime_get();
    int64_t delta = now - *reftime;
    *reftime = now;
    return delta;
}

// Microseconds; on the real clock finer than a tick.
uint64_t k_cycle_get_64(void) {
    if (__atomic_load_n(&clock_virtual, __ATOMIC_ACQUIRE)) {
        return (uint64_t)z_now() * 100u;
    }
    return (uint64_t)(since_boot_ns() / 1000 + __atomic_load_n(&real_offset_ticks, __ATOMIC_ACQUIRE) * 100);
}

uint32_t k_cycle_get_32(void) { return (uint32_t)k_cycle_get_64(); }

// A relative time-out counts from now: 50 ticks at uptime 1000 give 1050. Values at or below
// Z_TICK_ABS(0) encode an absolute tick, which applying the macro again decodes.
int64_t z_deadline(k_timeout_t timeout) {
    if (timeout.ticks == K_TICKS_FOREVER) {
        return Z_DEADLINE_NEVER;
    }
    if (timeout.ticks <= Z_TICK_ABS(0)) {
        return Z_TICK_ABS(timeout.ticks);
    }
    return z_now() + timeout.ticks;
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    if (K_TIMEOUT_EQ(timeout, K_FOREVER)) {
        return k_timepoint_t{UINT64_MAX};
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        return k_timepoint_t{0};
    }
    return k_timepoint_t{(uint64_t)z_deadline(timeout)};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == UINT64_MAX) {
        return K_FOREVER;
    }
    int64_t now = z_now();
    // A passed timepoint must become K_NO_WAIT, since a negative difference could be read as
    // forever or as an absolute tick.
    if (timepoint.tick == 0 || (int64_t)timepoint.tick <= now) {
        return K_NO_WAIT;
    }
    return K_TICKS((int64_t)timepoint.tick - now);
}

// ---------------------------------------------------------------------------------------------
// The deadline list and the clock thread.

static struct _timeout *timeouts_head;
static pthread_cond_t clock_changed;
static pthread_once_t clock_thread_once = PTHREAD_ONCE_INIT;

static void *clock_thread_main(void *unused);

// The condition is set up before the thread that waits on it exists, and on the monotonic clock,
// because z_monotonic_after_ns gives its time limits on that clock.
static void clock_thread_start(void) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&clock_changed, &attr);
    pthread_condattr_destroy(&attr);
    pthread_t thread;
    pthread_create(&thread, NULL, clock_thread_main, NULL);
    pthread_detach(thread);
}

void z_timeout_add(struct _timeout *to, int64_t deadline) {
    pthread_once(&clock_thread_once, clock_thread_start);
    if (to->linked) {
        z_timeout_remove(to);
    }
    to->deadline = deadline;
    struct _timeout *before = NULL, *at = timeouts_head;
    // Passing equal deadlines puts the newcomer behind them: adding 20 to 10, 20, 30 places it
    // between the old 20 and 30.
    while (at != NULL && at->deadline <= deadline) {
        before = at;
        at = at->next;
    }
    to->prev = before;
    to->next = at;
    if (at) {
        at->prev = to;
    }
    if (before) {
        before->next = to;
    } else {
        timeouts_head = to;
        // Only a new head can shorten the clock thread's sleep; an entry further back leaves its
        // wake-up time right.
        pthread_cond_signal(&clock_changed);
    }
    to->linked = true;
}

// Does nothing when the entry is not linked. Taking out the head sends no signal: the clock thread
// wakes at the old time, looks at the new head and sleeps again.
void z_timeout_remove(struct _timeout *to) {
    if (!to->linked) {
        return;
    }
    if (to->prev) {
        to->prev->next = to->next;
    } else {
        timeouts_head = to->next;
    }
    if (to->next) {
        to->next->prev = to->prev;
    }
    to->next = to->prev = NULL;
    to->linked = false;
}

k_ticks_t z_timeout_expires(const struct _timeout *to) {
    z_klock_guard guard;
    return to->linked ? to->deadline : 0;
}

k_ticks_t z_timeout_remaining(const struct _timeout *to) {
    z_klock_guard guard;
    if (!to->linked) {
        return 0;
    }
    int64_t left = to->deadline - z_now();
    return left > 0 ? left : 0;
}

// Expires every deadline up to `upto`, in order, in interrupt context.
static void process_due(int64_t upto) {
    // Follows the lock order, interrupt lock before z_klock. The interrupt lock stays held while
    // timer callbacks run, so k_timer_start and k_timer_stop on other threads wait for them.
    unsigned int key = irq_lock();
    bool was_isr = z_isr_enter();
    pthread_mutex_lock(&z_klock);
    struct _timeout *due;
    // The head is read afresh each round, since handlers change the list. A periodic timer due at
    // 100 with period 10 and upto 125 expires at 100, 110 and 120, and stays linked for 130.
    while ((due = timeouts_head) != NULL && due->deadline <= upto) {
        // Unlinked before its handler runs, so a periodic timer can add the same entry again; the
        // deadline field survives and the next one is computed from it.
        z_timeout_remove(due);
        switch (due->kind) {
            case Z_TIMEOUT_WAIT: {
                struct k_thread *thread = CONTAINER_OF(due, struct k_thread, _wtimeout);
                z_wake(thread, thread->_wresult);
                break;
            }
            case Z_TIMEOUT_WORK:
                z_work_timeout_locked(CONTAINER_OF(due, struct k_work_delayable, timeout));
                break;
            case Z_TIMEOUT_TIMER: {
                struct k_timer *timer = CONTAINER_OF(due, struct k_timer, timeout);
                z_timer_expired_locked(timer);
                k_timer_expiry_t expiry = timer->expiry_fn;
                if (expiry) {
                    // The callback runs without z_klock, because kernel calls made from it, such
                    // as k_timer_start, take that lock themselves.
                    pthread_mutex_unlock(&z_klock);
                    expiry(timer);
                    pthread_mutex_lock(&z_klock);
                }
                break;
            }
        }
    }
    pthread_mutex_unlock(&z_klock);
    z_isr_exit(was_isr);
    irq_unlock(key);
}

static void *clock_thread_main(void *unused) {
    k_thread_name_set(NULL, "sim-clock");
    pthread_mutex_lock(&z_klock);
    for (;;) {
        // Nothing to time: wait for a signal from z_timeout_add or sim_clock_set_virtual, then
        // test everything again, which also covers spurious wake-ups.
        if (clock_virtual || timeouts_head == NULL) {
            pthread_cond_wait(&clock_changed, &z_klock);
            continue;
        }
        int64_t now = z_now();
        int64_t next = timeouts_head->deadline;
        if (next > now) {
            // With next 1050 and now 1000 this is 50 times 100,000 ns, or 5 ms.
            int64_t wait_ns = (next - now) * NS_PER_TICK;
            struct timespec until = z_monotonic_after_ns((uint64_t)wait_ns);
            pthread_cond_timedwait(&clock_changed, &z_klock, &until);
            continue;
        }
        // process_due takes the interrupt lock before z_klock, so z_klock has to be given up here.
        pthread_mutex_unlock(&z_klock);
        process_due(now);
        pthread_mutex_lock(&z_klock);
    }
    return NULL;
}

// ---------------------------------------------------------------------------------------------
// The virtual clock and the settling of the threads an advance woke.

#define SETTLE_MAX 64
static pthread_mutex_t advance_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t thread_state_changed = PTHREAD_COND_INITIALIZER;
static bool advancing;
static pthread_t advancer;
static struct k_thread *settle_list[SETTLE_MAX];
static int settle_count;
static int state_watchers;
static uint32_t settle_ms = 2000;

// Records threads only for the thread that is inside sim_clock_advance, which also runs the expiry
// callbacks there. A thread noted twice is listed once, and with 64 listed, further ones are not
// waited for.
void z_settle_note(struct k_thread *thread) {
    if (!advancing || !pthread_equal(advancer, pthread_self())) {
        return;
    }
    for (int i = 0; i < settle_count; i++) {
        if (settle_list[i] == thread) {
            return;
        }
    }
    if (settle_count < SETTLE_MAX) {
        settle_list[settle_count++] = thread;
    }
}

void z_thread_state_set(struct k_thread *thread, uint8_t state) {
    thread->_state = state;
    if (state_watchers) {
        pthread_cond_broadcast(&thread_state_changed);
    }
}

// The watchers use a condition on the real clock; the kernel lock is held around the wait.
static bool wait_state_changed(const struct timespec *until) {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&thread_state_changed, &attr);
        pthread_condattr_destroy(&attr);
    });
    return pthread_cond_timedwait(&thread_state_changed, &z_klock, until) == 0;
}

static bool settled(const struct k_thread *thread) {
    return thread->_state == Z_THREAD_WAITING || thread->_state == Z_THREAD_DEAD;
}

// Returns false once the real-time budget is spent.
static bool settle_woken(const struct timespec *until) {
    z_klock_guard guard;
    state_watchers++;
    bool in_budget = true;
    for (int i = 0; i < settle_count && in_budget; i++) {
        while (!settled(settle_list[i])) {
            // The wait releases z_klock, which woken threads need to go on. The state is tested
            // once more after a time-out, as the thread may have settled just as the limit passed.
            if (!wait_state_changed(until) && !settled(settle_list[i])) {
                in_budget = false;
                break;
            }
        }
    }
    state_watchers--;
    settle_count = 0;
    return in_budget;
}

// Unlike in settled(), a dead thread does not count, so waiting for one lasts until the limit. The
// state after the loop decides, so blocking at the last moment still gives true.
bool sim_thread_wait_blocked(k_tid_t thread, uint32_t real_ms) {
    struct timespec until = z_monotonic_after_ns((uint64_t)real_ms * 1000000u);
    z_klock_guard guard;
    state_watchers++;
    while (thread->_state != Z_THREAD_WAITING) {
        if (!wait_state_changed(&until)) {
            break;
        }
    }
    state_watchers--;
    return thread->_state == Z_THREAD_WAITING;
}

void sim_clock_set_virtual(bool is_virtual) {
    // The signal at the end needs the condition that clock_thread_start sets up.
    pthread_once(&clock_thread_once, clock_thread_start);
    z_klock_guard guard;
    if (is_virtual == clock_virtual) {
        return;
    }
    if (is_virtual) {
        __atomic_store_n(&virtual_now, z_now(), __ATOMIC_RELEASE);
        __atomic_store_n(&clock_virtual, true, __ATOMIC_RELEASE);
    } else {
        // With virtual_now 5000 and 1200 real ticks the offset is 3800, so uptime goes on from
        // 5000 on the real clock.
        __atomic_store_n(&real_offset_ticks, virtual_now - real_ticks(), __ATOMIC_RELEASE);
        __atomic_store_n(&clock_virtual, false, __ATOMIC_RELEASE);
    }
    pthread_cond_signal(&clock_changed);
}

bool sim_clock_is_virtual(void) { return __atomic_load_n(&clock_virtual, __ATOMIC_ACQUIRE); }

void sim_clock_set_settle_ms(uint32_t ms) {
    z_klock_guard guard;
    settle_ms = ms;
}

// From 100, advancing 50 ticks with deadlines 110, 130 and 160 expires the first two at their own
// ticks, ends at 150 and leaves 160 pending. An expiry callback run by an advance must not call
// this, as it would lock advance_lock again on the same thread.
void sim_clock_advance(k_ticks_t ticks) {
    if (!sim_clock_is_virtual() || ticks < 0) {
        return;
    }
    pthread_mutex_lock(&advance_lock);
    pthread_mutex_lock(&z_klock);
    int64_t target = virtual_now + ticks;
    // One real-time limit covers the whole advance, not each step.
    struct timespec settle_until = z_monotonic_after_ns((uint64_t)settle_ms * 1000000u);
    bool in_budget = true;
    advancing = true;
    advancer = pthread_self();
    settle_count = 0;
    for (;;) {
        if (timeouts_head == NULL || timeouts_head->deadline > target) {
            break;
        }
        int64_t step = timeouts_head->deadline;
        if (step > virtual_now) {
            __atomic_store_n(&virtual_now, step, __ATOMIC_RELEASE);
        }
        pthread_mutex_unlock(&z_klock);
        process_due(virtual_now);
        // Settling between steps lets a thread woken at 110 sleep 10 ticks more and still be woken
        // at 120 in the same advance. Once the limit is spent, later steps run without waiting.
        if (in_budget) {
            in_budget = settle_woken(&settle_until);
        }
        pthread_mutex_lock(&z_klock);
        settle_count = 0;
    }
    __atomic_store_n(&virtual_now, target, __ATOMIC_RELEASE);
    advancing = false;
    pthread_mutex_unlock(&z_klock);
    pthread_mutex_unlock(&advance_lock);
}

// ---------------------------------------------------------------------------------------------
// Sleeping.

// Returns the ticks left when woken early, 0 when the sleep ran out; K_TICKS_FOREVER for an
// endless sleep that was woken.
static k_ticks_t sleep_ticks(k_timeout_t timeout) {
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        sched_yield();
        return 0;
    }
    z_klock_guard guard;
    struct k_thread *self = z_current();
    int64_t deadline = z_deadline(timeout);
    // Marks the wait as a sleep, so that k_wakeup can tell it from a wait on a kernel object.
    self->_wopt = Z_WAIT_SLEEP;
    int woken = z_wait(NULL, timeout, 0);
    self->_wopt = 0;
    if (!woken) {
        return 0;
    }
    if (deadline == Z_DEADLINE_NEVER) {
        return K_TICKS_FOREVER;
    }
    int64_t left = deadline - z_now();
    return left > 0 ? left : 0;
}

int32_t k_sleep(k_timeout_t timeout) {
    k_ticks_t left = sleep_ticks(timeout);
    if (left == K_TICKS_FOREVER) {
        return (int32_t)K_TICKS_FOREVER;
    }
    // Rounded up, so 61 ticks left are reported as 7 ms and a wake-up near the end is not mistaken
    // for a full sleep; k_usleep rounds down.
    return (int32_t)k_ticks_to_ms_ceil64((uint64_t)left);
}

int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }

int32_t k_usleep(int32_t us) {
    k_ticks_t left = sleep_ticks(K_USEC(us));
    return left == K_TICKS_FOREVER ? (int32_t)K_TICKS_FOREVER : (int32_t)k_ticks_to_us_floor64((uint64_t)left);
}

// Threads that are not sleeping are left alone, and the call is not remembered: a sleep begun
// afterwards runs in full.
void k_wakeup(k_tid_t thread) {
    z_klock_guard guard;
    if (thread->_state == Z_THREAD_WAITING && thread->_wopt == Z_WAIT_SLEEP) {
        z_wake(thread, 1);
    }
}

void k_busy_wait(uint32_t usec_to_wait) {
    if (sim_clock_is_virtual()) {
        return;
    }
    int64_t until = monotonic_ns() + (int64_t)usec_to_wait * 1000;
    while (monotonic_ns() < until) {
        __builtin_ia32_pause();
    }
}
