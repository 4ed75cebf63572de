// The RTOS kernel as the firmware sees it: threads, time, timers, interrupt masking and the
// synchronisation objects, in the RTOS's own names; on the simulated board each thread is a host thread.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include "platform/errno_codes.h"
#include "platform/log.h"
#include "platform/util.h"

// ---------------------------------------------------------------------------------------------
// Time. The kernel clock counts ticks of 100 us; every time-out is a number of those ticks.

#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 10000
#define CONFIG_SYS_CLOCK_HW_CYCLES_PER_SEC 1000000

typedef int64_t k_ticks_t;

// ticks >= 0: relative; -1: forever; <= -2: the absolute tick (-2 - ticks).
typedef struct {
    k_ticks_t ticks;
} k_timeout_t;

#define K_TICKS_FOREVER ((k_ticks_t)-1)
#define Z_TICK_ABS(t) (K_TICKS_FOREVER - 1 - (t))

constexpr uint64_t k_ms_to_ticks_ceil64(uint64_t ms) { return ms * 10u; }
constexpr uint32_t k_ms_to_ticks_ceil32(uint32_t ms) { return ms * 10u; }
constexpr uint64_t k_ms_to_ticks_floor64(uint64_t ms) { return ms * 10u; }
constexpr uint64_t k_us_to_ticks_ceil64(uint64_t us) { return (us + 99u) / 100u; }
constexpr uint32_t k_us_to_ticks_ceil32(uint32_t us) { return (uint32_t)((us + 99ull) / 100u); }
constexpr uint64_t k_us_to_ticks_floor64(uint64_t us) { return us / 100u; }
constexpr uint64_t k_ns_to_ticks_ceil64(uint64_t ns) { return (ns + 99999u) / 100000u; }
constexpr uint64_t k_ticks_to_ms_floor64(uint64_t t) { return t / 10u; }
constexpr uint32_t k_ticks_to_ms_floor32(uint32_t t) { return t / 10u; }
constexpr uint64_t k_ticks_to_ms_ceil64(uint64_t t) { return (t + 9u) / 10u; }
constexpr uint32_t k_ticks_to_ms_ceil32(uint32_t t) { return (uint32_t)((t + 9ull) / 10u); }
constexpr uint64_t k_ticks_to_us_floor64(uint64_t t) { return t * 100u; }
constexpr uint32_t k_ticks_to_us_floor32(uint32_t t) { return t * 100u; }
constexpr uint64_t k_ticks_to_ns_floor64(uint64_t t) { return t * 100000u; }
constexpr uint32_t k_cyc_to_us_floor32(uint32_t cyc) { return cyc; }
constexpr uint64_t k_cyc_to_ns_floor64(uint64_t cyc) { return cyc * 1000u; }
constexpr uint32_t k_us_to_cyc_ceil32(uint32_t us) { return us; }
constexpr uint32_t sys_clock_hw_cycles_per_sec(void) { return CONFIG_SYS_CLOCK_HW_CYCLES_PER_SEC; }

constexpr k_timeout_t z_timeout_rel_ticks(int64_t t) { return k_timeout_t{t < 0 ? 0 : t}; }
constexpr k_timeout_t z_timeout_abs_ticks(int64_t t) { return k_timeout_t{Z_TICK_ABS(t < 0 ? 0 : t)}; }
constexpr int64_t z_clamp0(int64_t v) { return v < 0 ? 0 : v; }

#define K_NO_WAIT (k_timeout_t{0})
#define K_FOREVER (k_timeout_t{K_TICKS_FOREVER})
#define K_TICKS(t) z_timeout_rel_ticks((int64_t)(t))
#define K_NSEC(ns) z_timeout_rel_ticks((int64_t)k_ns_to_ticks_ceil64(z_clamp0((int64_t)(ns))))
#define K_USEC(us) z_timeout_rel_ticks((int64_t)k_us_to_ticks_ceil64(z_clamp0((int64_t)(us))))
#define K_MSEC(ms) z_timeout_rel_ticks((int64_t)k_ms_to_ticks_ceil64(z_clamp0((int64_t)(ms))))
#define K_SECONDS(s) K_MSEC((int64_t)(s) * 1000)
#define K_MINUTES(m) K_SECONDS((int64_t)(m) * 60)
#define K_HOURS(h) K_MINUTES((int64_t)(h) * 60)
#define K_TIMEOUT_ABS_TICKS(t) z_timeout_abs_ticks((int64_t)(t))
#define K_TIMEOUT_ABS_MS(t) K_TIMEOUT_ABS_TICKS(k_ms_to_ticks_ceil64(z_clamp0((int64_t)(t))))
#define K_TIMEOUT_ABS_US(t) K_TIMEOUT_ABS_TICKS(k_us_to_ticks_ceil64(z_clamp0((int64_t)(t))))
#define K_TIMEOUT_EQ(a, b) ((a).ticks == (b).ticks)

int64_t k_uptime_ticks(void);
int64_t k_uptime_get(void);  // milliseconds
uint32_t k_uptime_get_32(void);
int64_t k_uptime_seconds(void);
// Milliseconds since *reftime, which is set to now.
int64_t k_uptime_delta(int64_t *reftime);
uint32_t k_cycle_get_32(void);  // 1 MHz cycle counter
uint64_t k_cycle_get_64(void);

// A moment on the kernel clock, to turn a time-out into a deadline and back.
typedef struct {
    uint64_t tick;  // 0: already passed; UINT64_MAX: never
} k_timepoint_t;

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);  // what is left, as a relative time-out
static inline int sys_timepoint_cmp(k_timepoint_t a, k_timepoint_t b) {
    return a.tick == b.tick ? 0 : (a.tick < b.tick ? -1 : 1);
}
static inline bool sys_timepoint_expired(k_timepoint_t timepoint) {
    return K_TIMEOUT_EQ(sys_timepoint_timeout(timepoint), K_NO_WAIT);
}

// Sleeping returns what is left when k_wakeup() ended the sleep early (0 when it ran out).
int32_t k_sleep(k_timeout_t timeout);  // milliseconds left
int32_t k_msleep(int32_t ms);
int32_t k_usleep(int32_t us);  // microseconds left
// Spins on the real clock; with the test clock it returns at once, since that time moves only by request.
void k_busy_wait(uint32_t usec_to_wait);

// ---------------------------------------------------------------------------------------------
// Kernel-internal records embedded in the objects below; only the kernel touches their fields.

struct k_thread;
struct _timeout {
    struct _timeout *next, *prev;
    int64_t deadline;  // absolute tick
    uint8_t kind;      // what expires: a waiting thread, a k_timer or a delayed work item
    bool linked;
};
typedef struct {
    struct k_thread *head, *tail;
} _wait_q_t;

// ---------------------------------------------------------------------------------------------
// Interrupt context. One process-wide lock stands for "interrupts masked": every simulated
// interrupt handler and every timer expiry runs holding it, so no handler runs while a thread has it.

// Nests; the key is the nesting depth before the call, to be handed back to irq_unlock().
unsigned int irq_lock(void);
void irq_unlock(unsigned int key);
bool k_is_in_isr(void);
// Keeps other threads that lock the scheduler out (a separate recursive lock: handlers still run).
// Take it before masking interrupts, never while they are masked.
void k_sched_lock(void);
void k_sched_unlock(void);

// ---------------------------------------------------------------------------------------------
// Threads. Priorities are recorded (lower number = more urgent) and order the waiters of every
// kernel object; the host schedules the threads themselves.

typedef struct k_thread *k_tid_t;
typedef void (*k_thread_entry_t)(void *p1, void *p2, void *p3);

// A thread's stack memory. It becomes the host thread's stack when it holds at least
// K_SIM_HOST_STACK_MIN bytes (the host's own needs are larger than the board's); else the host allocates one.
struct z_thread_stack_element {
    char data;
};
typedef struct z_thread_stack_element k_thread_stack_t;
#ifdef KV_SANITIZE_ADDRESS
#define K_SIM_HOST_STACK_MIN (256 * 1024)
#else
#define K_SIM_HOST_STACK_MIN (32 * 1024)
#endif
#define K_THREAD_STACK_DEFINE(sym, size) k_thread_stack_t __attribute__((aligned(16))) sym[size]
#define K_KERNEL_STACK_DEFINE(sym, size) K_THREAD_STACK_DEFINE(sym, size)
#define K_THREAD_STACK_ARRAY_DEFINE(sym, n, size) k_thread_stack_t __attribute__((aligned(16))) sym[n][size]
#define K_THREAD_STACK_SIZEOF(sym) sizeof(sym)
#define K_KERNEL_STACK_SIZEOF(sym) sizeof(sym)

#define K_ESSENTIAL BIT(0)
#define K_FP_REGS BIT(1)
#define K_USER BIT(2)
#define K_INHERIT_PERMS BIT(3)

#define K_PRIO_COOP(x) (-16 + (x))
#define K_PRIO_PREEMPT(x) (x)
#define K_HIGHEST_THREAD_PRIO (-16)
#define K_LOWEST_THREAD_PRIO 15
#define K_IDLE_PRIO K_LOWEST_THREAD_PRIO
#define CONFIG_NUM_COOP_PRIORITIES 16
#define CONFIG_NUM_PREEMPT_PRIORITIES 15
#define CONFIG_MAIN_THREAD_PRIORITY 0
#define CONFIG_SYSTEM_WORKQUEUE_PRIORITY (-1)
#define CONFIG_THREAD_MAX_NAME_LEN 32

struct k_thread {
    // Host side (opaque): the host thread and the condition this thread sleeps on.
    uint32_t _host_thread;
    alignas(4) unsigned char _host_cond[48];
    bool _host_made;    // a host thread was created for this record
    bool _host_joined;  // ... and has been reclaimed
    bool _adopted;      // a host thread the kernel did not create (the main thread, a test's thread)
    bool _held;         // created with K_FOREVER, waiting for k_thread_start()
    uint8_t _state;
    // Waiting: the queue, the links in it, what the waker hands over and the outcome.
    _wait_q_t *_wq;
    struct k_thread *_wnext, *_wprev;
    struct _timeout _wtimeout;
    bool _wdone;
    int _wresult;
    void *_wdata;
    uint32_t _wbits;
    uint8_t _wopt;
    // k_poll registration while this thread polls.
    struct k_poll_event *_poll_events;
    int _poll_count;
    struct k_thread *_poll_next;
    _wait_q_t _join_q;
    k_thread_entry_t _entry;
    void *_p1, *_p2, *_p3;
    int _prio;
    uint32_t _options;
    k_timeout_t _delay;
    char _name[CONFIG_THREAD_MAX_NAME_LEN];
    void *custom_data;
};

k_tid_t k_thread_create(struct k_thread *new_thread, k_thread_stack_t *stack, size_t stack_size,
                        k_thread_entry_t entry, void *p1, void *p2, void *p3, int prio, uint32_t options,
                        k_timeout_t delay);
void k_thread_start(k_tid_t thread);  // for a thread created with delay K_FOREVER
// 0 once the thread has ended; -EBUSY (K_NO_WAIT) or -EAGAIN while it still runs; -EDEADLK for itself.
int k_thread_join(struct k_thread *thread, k_timeout_t timeout);
k_tid_t k_current_get(void);
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
int k_thread_name_set(k_tid_t thread, const char *name);  // thread NULL: the current thread
const char *k_thread_name_get(k_tid_t thread);
void k_yield(void);
void k_wakeup(k_tid_t thread);  // ends the thread's k_sleep early
void k_thread_custom_data_set(void *value);
void *k_thread_custom_data_get(void);

// ---------------------------------------------------------------------------------------------
// Mutex: recursive for its owner.

struct k_mutex {
    _wait_q_t wait_q;
    struct k_thread *owner;
    uint32_t lock_count;
};
#define Z_MUTEX_INITIALIZER(obj) {}
#define K_MUTEX_DEFINE(name) struct k_mutex name = Z_MUTEX_INITIALIZER(name)

int k_mutex_init(struct k_mutex *mutex);
// 0, or -EBUSY (K_NO_WAIT and another thread holds it), -EAGAIN (timed out).
int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout);
// 0, or -EPERM (the caller does not hold it), -EINVAL (not locked).
int k_mutex_unlock(struct k_mutex *mutex);

// ---------------------------------------------------------------------------------------------
// Semaphore: giving is allowed from interrupt context.

struct k_sem {
    _wait_q_t wait_q;
    unsigned int count;
    unsigned int limit;
};
#define K_SEM_MAX_LIMIT UINT32_MAX
#define Z_SEM_INITIALIZER(obj, initial_count, count_limit) {{}, (initial_count), (count_limit)}
#define K_SEM_DEFINE(name, initial_count, count_limit) \
    struct k_sem name = Z_SEM_INITIALIZER(name, initial_count, count_limit)

int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit);  // -EINVAL on bad limits
int k_sem_take(struct k_sem *sem, k_timeout_t timeout);  // 0, -EBUSY (K_NO_WAIT), -EAGAIN (timed out)
void k_sem_give(struct k_sem *sem);
void k_sem_reset(struct k_sem *sem);  // count 0; waiters get -EAGAIN
unsigned int k_sem_count_get(struct k_sem *sem);

// ---------------------------------------------------------------------------------------------
// Event: 32 flags; posting or setting them is allowed from interrupt context.

struct k_event {
    _wait_q_t wait_q;
    uint32_t events;
};
#define Z_EVENT_INITIALIZER(obj) {}
#define K_EVENT_DEFINE(name) struct k_event name = Z_EVENT_INITIALIZER(name)

void k_event_init(struct k_event *event);
uint32_t k_event_post(struct k_event *event, uint32_t events);  // adds flags; returns the previous ones
uint32_t k_event_set(struct k_event *event, uint32_t events);   // replaces them; returns the previous ones
uint32_t k_event_set_masked(struct k_event *event, uint32_t events, uint32_t events_mask);
uint32_t k_event_clear(struct k_event *event, uint32_t events);
uint32_t k_event_test(struct k_event *event, uint32_t events_mask);
// Waits for any (or all) of `events`; `reset` clears every flag before waiting. Returns the wanted
// flags that are set, 0 when the time-out ran out first. Waiting does not consume the flags.
uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);

// ---------------------------------------------------------------------------------------------
// Timer: the expiry function runs in interrupt context; the stop function in the stopping thread.

struct k_timer;
typedef void (*k_timer_expiry_t)(struct k_timer *timer);
typedef void (*k_timer_stop_t)(struct k_timer *timer);

struct k_timer {
    struct _timeout timeout;
    _wait_q_t wait_q;  // k_timer_status_sync() callers
    k_timer_expiry_t expiry_fn;
    k_timer_stop_t stop_fn;
    k_ticks_t period;  // 0: one-shot
    uint32_t status;   // expiries since the status was last read
    void *user_data;
};
#define Z_TIMER_INITIALIZER(obj, expiry, stop) {{}, {}, (expiry), (stop), 0, 0, NULL}
#define K_TIMER_DEFINE(name, expiry, stop) struct k_timer name = Z_TIMER_INITIALIZER(name, expiry, stop)

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
// First expiry after `duration` (K_FOREVER: not started), then every `period` (K_NO_WAIT or K_FOREVER:
// once). Restarting a running timer resets its status.
void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(struct k_timer *timer);
uint32_t k_timer_status_get(struct k_timer *timer);   // and resets it
uint32_t k_timer_status_sync(struct k_timer *timer);  // waits for an expiry or a stop first
k_ticks_t k_timer_remaining_ticks(const struct k_timer *timer);
k_ticks_t k_timer_expires_ticks(const struct k_timer *timer);
uint32_t k_timer_remaining_get(struct k_timer *timer);  // milliseconds
static inline void k_timer_user_data_set(struct k_timer *timer, void *user_data) { timer->user_data = user_data; }
static inline void *k_timer_user_data_get(const struct k_timer *timer) { return timer->user_data; }

// ---------------------------------------------------------------------------------------------
// Message queue: fixed-size messages in a buffer the caller provides. Putting and getting with
// K_NO_WAIT are allowed from interrupt context.

struct k_msgq {
    _wait_q_t wait_q;
    size_t msg_size;
    uint32_t max_msgs;
    char *buffer_start, *buffer_end;
    char *read_ptr, *write_ptr;
    uint32_t used_msgs;
};
#define Z_MSGQ_INITIALIZER(obj, buf, size, n) \
    {{}, (size), (n), (buf), (buf) + (size) * (n), (buf), (buf), 0}
#define K_MSGQ_DEFINE(name, msg_size, max_msgs, align)                                              \
    static char __attribute__((aligned(align))) _k_msgq_buf_##name[(msg_size) * (max_msgs)];         \
    struct k_msgq name = Z_MSGQ_INITIALIZER(name, _k_msgq_buf_##name, msg_size, max_msgs)

void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs);
// 0, or -ENOMSG (full, K_NO_WAIT; or purged while waiting), -EAGAIN (timed out).
int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout);
// 0, or -ENOMSG (empty, K_NO_WAIT), -EAGAIN (timed out).
int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout);
int k_msgq_peek(struct k_msgq *msgq, void *data);  // 0 or -ENOMSG
void k_msgq_purge(struct k_msgq *msgq);  // drops every message; blocked senders get -ENOMSG
uint32_t k_msgq_num_used_get(struct k_msgq *msgq);
uint32_t k_msgq_num_free_get(struct k_msgq *msgq);

// ---------------------------------------------------------------------------------------------
// Queue, FIFO and LIFO: intrusive; the first word of every item is the kernel's link.

struct k_queue {
    _wait_q_t wait_q;
    void *head, *tail;
};
#define Z_QUEUE_INITIALIZER(obj) {}
#define K_QUEUE_DEFINE(name) struct k_queue name = Z_QUEUE_INITIALIZER(name)

void k_queue_init(struct k_queue *queue);
void k_queue_append(struct k_queue *queue, void *data);
void k_queue_prepend(struct k_queue *queue, void *data);
void *k_queue_get(struct k_queue *queue, k_timeout_t timeout);  // NULL: none in time, or cancelled
bool k_queue_remove(struct k_queue *queue, void *data);
int k_queue_is_empty(struct k_queue *queue);
void *k_queue_peek_head(struct k_queue *queue);
void *k_queue_peek_tail(struct k_queue *queue);
void k_queue_cancel_wait(struct k_queue *queue);  // the first waiter (or k_poll) returns empty-handed

struct k_fifo {
    struct k_queue _queue;
};
#define Z_FIFO_INITIALIZER(obj) {}
#define K_FIFO_DEFINE(name) struct k_fifo name = Z_FIFO_INITIALIZER(name)
static inline void k_fifo_init(struct k_fifo *fifo) { k_queue_init(&fifo->_queue); }
static inline void k_fifo_put(struct k_fifo *fifo, void *data) { k_queue_append(&fifo->_queue, data); }
static inline void *k_fifo_get(struct k_fifo *fifo, k_timeout_t timeout) { return k_queue_get(&fifo->_queue, timeout); }
static inline int k_fifo_is_empty(struct k_fifo *fifo) { return k_queue_is_empty(&fifo->_queue); }
static inline void *k_fifo_peek_head(struct k_fifo *fifo) { return k_queue_peek_head(&fifo->_queue); }
static inline void *k_fifo_peek_tail(struct k_fifo *fifo) { return k_queue_peek_tail(&fifo->_queue); }
static inline void k_fifo_cancel_wait(struct k_fifo *fifo) { k_queue_cancel_wait(&fifo->_queue); }

struct k_lifo {
    struct k_queue _queue;
};
#define K_LIFO_DEFINE(name) struct k_lifo name = {}
static inline void k_lifo_init(struct k_lifo *lifo) { k_queue_init(&lifo->_queue); }
static inline void k_lifo_put(struct k_lifo *lifo, void *data) { k_queue_prepend(&lifo->_queue, data); }
static inline void *k_lifo_get(struct k_lifo *lifo, k_timeout_t timeout) { return k_queue_get(&lifo->_queue, timeout); }

// ---------------------------------------------------------------------------------------------
// Polling: wait until any of several objects is ready. k_poll does not take what it reports:
// the caller takes it (e.g. k_sem_take with K_NO_WAIT) and resets each event's state before polling again.

struct k_poll_signal {
    unsigned int signaled;
    int result;
};
#define K_POLL_SIGNAL_INITIALIZER(obj) {0, 0}

#define K_POLL_TYPE_IGNORE 0
#define K_POLL_TYPE_SIGNAL BIT(0)
#define K_POLL_TYPE_SEM_AVAILABLE BIT(1)
#define K_POLL_TYPE_DATA_AVAILABLE BIT(2)
#define K_POLL_TYPE_FIFO_DATA_AVAILABLE K_POLL_TYPE_DATA_AVAILABLE
#define K_POLL_TYPE_MSGQ_DATA_AVAILABLE BIT(3)

#define K_POLL_STATE_NOT_READY 0
#define K_POLL_STATE_SIGNALED BIT(0)
#define K_POLL_STATE_SEM_AVAILABLE BIT(1)
#define K_POLL_STATE_DATA_AVAILABLE BIT(2)
#define K_POLL_STATE_FIFO_DATA_AVAILABLE K_POLL_STATE_DATA_AVAILABLE
#define K_POLL_STATE_MSGQ_DATA_AVAILABLE BIT(3)
#define K_POLL_STATE_CANCELLED BIT(4)

#define K_POLL_MODE_NOTIFY_ONLY 0

struct k_poll_event {
    uint32_t tag;
    uint32_t type;
    uint32_t state;
    uint32_t mode;
    union {
        void *obj;
        struct k_poll_signal *signal;
        struct k_sem *sem;
        struct k_fifo *fifo;
        struct k_queue *queue;
        struct k_msgq *msgq;
    };
};
#define K_POLL_EVENT_INITIALIZER(_type, _mode, _obj) \
    {0, (uint32_t)(_type), K_POLL_STATE_NOT_READY, (uint32_t)(_mode), {(void *)(_obj)}}
#define K_POLL_EVENT_STATIC_INITIALIZER(_type, _mode, _obj, _tag) \
    {(uint32_t)(_tag), (uint32_t)(_type), K_POLL_STATE_NOT_READY, (uint32_t)(_mode), {(void *)(_obj)}}

void k_poll_event_init(struct k_poll_event *event, uint32_t type, int mode, void *obj);
// 0 when at least one event is ready (its state says which), -EAGAIN when the time-out ran out,
// -EINTR when a queue's wait was cancelled (that event's state is K_POLL_STATE_CANCELLED).
int k_poll(struct k_poll_event *events, int num_events, k_timeout_t timeout);
void k_poll_signal_init(struct k_poll_signal *sig);
int k_poll_signal_raise(struct k_poll_signal *sig, int result);  // allowed from interrupt context
void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result);
void k_poll_signal_reset(struct k_poll_signal *sig);

// ---------------------------------------------------------------------------------------------
// Work items run on a work queue's thread; the system work queue starts on first use.

struct k_work;
struct k_work_q;
typedef void (*k_work_handler_t)(struct k_work *work);

// Busy states of a work item.
#define K_WORK_RUNNING BIT(0)
#define K_WORK_CANCELING BIT(1)
#define K_WORK_QUEUED BIT(2)
#define K_WORK_DELAYED BIT(3)
#define K_WORK_FLUSHING BIT(4)

struct k_work {
    struct k_work *_next;
    k_work_handler_t handler;
    struct k_work_q *queue;
    uint32_t flags;
};
struct k_work_delayable {
    struct k_work work;
    struct _timeout timeout;
    struct k_work_q *queue;
};
struct k_work_sync {
    int _unused;
};
struct k_work_queue_config {
    const char *name;
    bool no_yield;
    bool essential;
};
struct k_work_q {
    struct k_thread thread;
    struct k_work *head, *tail;
    _wait_q_t notifyq;  // the queue's thread waits here for work
    _wait_q_t drainq;   // flushers and cancellers wait here for a run to finish
    bool started;
};

#define Z_WORK_INITIALIZER(work_handler) {NULL, (work_handler), NULL, 0}
#define Z_WORK_DELAYABLE_INITIALIZER(work_handler) {Z_WORK_INITIALIZER(work_handler), {}, NULL}
#define K_WORK_DEFINE(name, work_handler) struct k_work name = Z_WORK_INITIALIZER(work_handler)
#define K_WORK_DELAYABLE_DEFINE(name, work_handler) \
    struct k_work_delayable name = Z_WORK_DELAYABLE_INITIALIZER(work_handler)

extern struct k_work_q k_sys_work_q;

void k_work_init(struct k_work *work, k_work_handler_t handler);
// 1 queued; 0 already queued; 2 queued while it runs; -EBUSY while it is being cancelled.
int k_work_submit(struct k_work *work);
int k_work_submit_to_queue(struct k_work_q *queue, struct k_work *work);
int k_work_busy_get(const struct k_work *work);
bool k_work_is_pending(const struct k_work *work);
int k_work_cancel(struct k_work *work);  // the busy state left (K_WORK_RUNNING if it is running now)
bool k_work_cancel_sync(struct k_work *work, struct k_work_sync *sync);  // true if it was pending
bool k_work_flush(struct k_work *work, struct k_work_sync *sync);        // true if it had to wait

void k_work_init_delayable(struct k_work_delayable *dwork, k_work_handler_t handler);
struct k_work_delayable *k_work_delayable_from_work(struct k_work *work);
// 1 scheduled (or queued at once for K_NO_WAIT); 0 already scheduled or queued: nothing changes.
int k_work_schedule(struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_schedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay);
// As k_work_schedule, but replaces a pending delay.
int k_work_reschedule(struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_reschedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay);
int k_work_cancel_delayable(struct k_work_delayable *dwork);
bool k_work_cancel_delayable_sync(struct k_work_delayable *dwork, struct k_work_sync *sync);
bool k_work_flush_delayable(struct k_work_delayable *dwork, struct k_work_sync *sync);
int k_work_delayable_busy_get(const struct k_work_delayable *dwork);
bool k_work_delayable_is_pending(const struct k_work_delayable *dwork);
k_ticks_t k_work_delayable_remaining_get(const struct k_work_delayable *dwork);
k_ticks_t k_work_delayable_expires_get(const struct k_work_delayable *dwork);

void k_work_queue_init(struct k_work_q *queue);
void k_work_queue_start(struct k_work_q *queue, k_thread_stack_t *stack, size_t stack_size, int prio,
                        const struct k_work_queue_config *cfg);
