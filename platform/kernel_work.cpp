// Work queues: items run one at a time on the queue's own thread; delayable items wait for their
// deadline on the kernel clock first. The system work queue's thread starts on first use.
#include "platform/kernel_internal.h"
#include "platform/kernel_slist.h"

// Submitting links an item onto its queue's list and wakes the queue's thread, which takes the
// head, runs the handler with z_klock released, then wakes the threads waiting on drainq. A
// delayable item first sits on a kernel timeout, whose expiry passes it to the queue it was
// scheduled for. An item's flags record where it is in that path and decide what each call does.
// Flags, lists and timeouts are shared under z_klock, so the functions ending in _locked must be
// called with it held.
struct k_work_q k_sys_work_q;

#define BUSY_MASK (K_WORK_RUNNING | K_WORK_CANCELING | K_WORK_QUEUED | K_WORK_DELAYED)

static pthread_once_t sys_work_q_once = PTHREAD_ONCE_INIT;

static void sys_work_q_start(void) {
    static const struct k_work_queue_config config = {"sysworkq", false, true};
    k_work_queue_start(&k_sys_work_q, NULL, 0, CONFIG_SYSTEM_WORKQUEUE_PRIORITY, &config);
}

static struct k_work_q *sys_work_q(void) {
    // Threads racing on first use wait here until the start has finished. Passing &k_sys_work_q
    // straight to a *_queue function bypasses this and does not start the thread.
    pthread_once(&sys_work_q_once, sys_work_q_start);
    return &k_sys_work_q;
}

static void work_q_thread(void *p1, void *p2, void *p3) {
    struct k_work_q *queue = (struct k_work_q *)p1;
    z_klock_guard guard;
    for (;;) {
        struct k_work *work = z_slist_get(queue->head, queue->tail);
        if (work == NULL) {
            z_wait(&queue->notifyq, K_FOREVER, 0);
            continue;
        }
        work->flags = (work->flags & ~K_WORK_QUEUED) | K_WORK_RUNNING;
        k_work_handler_t handler = work->handler;
        pthread_mutex_unlock(&z_klock);
        handler(work);
        pthread_mutex_lock(&z_klock);
        // The item may have been submitted again meanwhile; only the running mark is ours.
        work->flags &= ~K_WORK_RUNNING;
        z_wake_all(&queue->drainq, 0);
    }
}

void k_work_queue_init(struct k_work_q *queue) { *queue = {}; }

void k_work_queue_start(struct k_work_q *queue, k_thread_stack_t *stack, size_t stack_size, int prio,
                        const struct k_work_queue_config *cfg) {
    // The lists are not reset here, so items submitted between init and start are kept and run
    // once the thread is up.
    queue->started = true;
    k_thread_create(&queue->thread, stack, stack_size, work_q_thread, queue, NULL, NULL, prio, 0, K_NO_WAIT);
    if (cfg && cfg->name) {
        k_thread_name_set(&queue->thread, cfg->name);
    }
}

void k_work_init(struct k_work *work, k_work_handler_t handler) {
    *work = {};
    work->handler = handler;
}

// 1 queued, 0 already queued, 2 queued while running, -EBUSY while being cancelled.
static int submit_locked(struct k_work_q *queue, struct k_work *work) {
    if (work->flags & K_WORK_CANCELING) {
        return -EBUSY;
    }
    if (work->flags & K_WORK_QUEUED) {
        return 0;
    }
    work->flags |= K_WORK_QUEUED;
    work->queue = queue;
    z_slist_append(queue->head, queue->tail, work);
    struct k_thread *worker = z_wait_q_first(&queue->notifyq);
    if (worker) {
        z_wake(worker, 0);
    } else {
        z_settle_note(&queue->thread);
    }
    return (work->flags & K_WORK_RUNNING) ? 2 : 1;
}

static bool unqueue_locked(struct k_work *work) {
    if (!(work->flags & K_WORK_QUEUED)) {
        return false;
    }
    z_slist_remove(work->queue->head, work->queue->tail, work);
    work->_next = NULL;
    work->flags &= ~K_WORK_QUEUED;
    return true;
}

int k_work_submit_to_queue(struct k_work_q *queue, struct k_work *work) {
    z_klock_guard guard;
    return submit_locked(queue, work);
}

int k_work_submit(struct k_work *work) { return k_work_submit_to_queue(sys_work_q(), work); }

int k_work_busy_get(const struct k_work *work) {
    z_klock_guard guard;
    return (int)(work->flags & BUSY_MASK);
}

bool k_work_is_pending(const struct k_work *work) { return k_work_busy_get(work) != 0; }

// Does not wait. A nonzero result means the item is still busy, typically because its handler is
// running; k_work_cancel_sync waits for that.
int k_work_cancel(struct k_work *work) {
    z_klock_guard guard;
    unqueue_locked(work);
    return (int)(work->flags & BUSY_MASK);
}

// Waits (z_klock held) until the item is neither queued nor running; true if it had to wait.
static bool wait_idle_locked(struct k_work *work) {
    bool waited = false;
    // The queue's own thread never waits here: a handler waiting for its own item would block the
    // thread that has to finish it. An item never submitted has no queue and counts as idle.
    while ((work->flags & (K_WORK_QUEUED | K_WORK_RUNNING)) && work->queue && z_current() != &work->queue->thread) {
        waited = true;
        z_wait(&work->queue->drainq, K_FOREVER, 0);
    }
    return waited;
}

bool k_work_cancel_sync(struct k_work *work, struct k_work_sync *sync) {
    z_klock_guard guard;
    // Read before anything is cleared, so the result tells whether there was something to cancel.
    bool pending = (work->flags & BUSY_MASK) != 0;
    unqueue_locked(work);
    work->flags |= K_WORK_CANCELING;
    wait_idle_locked(work);
    work->flags &= ~K_WORK_CANCELING;
    return pending;
}

bool k_work_flush(struct k_work *work, struct k_work_sync *sync) {
    z_klock_guard guard;
    return wait_idle_locked(work);
}

void k_work_init_delayable(struct k_work_delayable *dwork, k_work_handler_t handler) {
    *dwork = {};
    dwork->work.handler = handler;
    dwork->timeout.kind = Z_TIMEOUT_WORK;
}

// Only valid for a work item embedded in a k_work_delayable. Handlers receive the inner item and
// use this to get back to the outer one.
struct k_work_delayable *k_work_delayable_from_work(struct k_work *work) {
    return CONTAINER_OF(work, struct k_work_delayable, work);
}

// Runs at the deadline with z_klock held. DELAYED gives way to QUEUED under the same lock, so no
// other thread sees the item idle in between.
void z_work_timeout_locked(struct k_work_delayable *dwork) {
    dwork->work.flags &= ~K_WORK_DELAYED;
    submit_locked(dwork->queue, &dwork->work);
}

static int schedule_locked(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay) {
    if (K_TIMEOUT_EQ(delay, K_NO_WAIT)) {
        return submit_locked(queue, &dwork->work);
    }
    dwork->work.flags |= K_WORK_DELAYED;
    dwork->queue = queue;
    dwork->timeout.kind = Z_TIMEOUT_WORK;
    int64_t deadline = z_deadline(delay);
    // An endless delay sets DELAYED and the queue but adds no timeout, so k_work_flush_delayable
    // can still submit the item.
    if (deadline == Z_DEADLINE_NEVER) {
        return 1;  // waits until rescheduled or cancelled
    }
    z_timeout_add(&dwork->timeout, deadline);
    return 1;
}

int k_work_schedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay) {
    z_klock_guard guard;
    // An earlier schedule wins: an item due in 100 ms and scheduled again for 10 ms still runs at
    // 100. RUNNING is not tested, so a handler can schedule its own next run.
    if (dwork->work.flags & (K_WORK_DELAYED | K_WORK_QUEUED)) {
        return 0;
    }
    return schedule_locked(queue, dwork, delay);
}

int k_work_schedule(struct k_work_delayable *dwork, k_timeout_t delay) {
    return k_work_schedule_for_queue(sys_work_q(), dwork, delay);
}

int k_work_reschedule_for_queue(struct k_work_q *queue, struct k_work_delayable *dwork, k_timeout_t delay) {
    z_klock_guard guard;
    // Unlike k_work_schedule_for_queue, this replaces the old deadline. An item already queued
    // stays queued, so with a new delay it can run now and again at the deadline.
    z_timeout_remove(&dwork->timeout);
    dwork->work.flags &= ~K_WORK_DELAYED;
    return schedule_locked(queue, dwork, delay);
}

int k_work_reschedule(struct k_work_delayable *dwork, k_timeout_t delay) {
    return k_work_reschedule_for_queue(sys_work_q(), dwork, delay);
}

int k_work_cancel_delayable(struct k_work_delayable *dwork) {
    z_klock_guard guard;
    // The item may be on the timeout, in the queue or both, so both are cleared under one lock
    // hold.
    z_timeout_remove(&dwork->timeout);
    dwork->work.flags &= ~K_WORK_DELAYED;
    unqueue_locked(&dwork->work);
    return (int)(dwork->work.flags & BUSY_MASK);
}

bool k_work_cancel_delayable_sync(struct k_work_delayable *dwork, struct k_work_sync *sync) {
    z_klock_guard guard;
    bool pending = (dwork->work.flags & BUSY_MASK) != 0;
    z_timeout_remove(&dwork->timeout);
    dwork->work.flags &= ~K_WORK_DELAYED;
    unqueue_locked(&dwork->work);
    // Set after the timeout is gone and before waiting, so the running handler cannot queue the
    // item again at once.
    dwork->work.flags |= K_WORK_CANCELING;
    wait_idle_locked(&dwork->work);
    dwork->work.flags &= ~K_WORK_CANCELING;
    return pending;
}

// A pending delay is cut short: the item is queued now and waited for.
bool k_work_flush_delayable(struct k_work_delayable *dwork, struct k_work_sync *sync) {
    z_klock_guard guard;
    if (dwork->work.flags & K_WORK_DELAYED) {
        z_timeout_remove(&dwork->timeout);
        dwork->work.flags &= ~K_WORK_DELAYED;
        submit_locked(dwork->queue, &dwork->work);
    }
    return wait_idle_locked(&dwork->work);
}

int k_work_delayable_busy_get(const struct k_work_delayable *dwork) { return k_work_busy_get(&dwork->work); }

bool k_work_delayable_is_pending(const struct k_work_delayable *dwork) {
    return k_work_delayable_busy_get(dwork) != 0;
}

k_ticks_t k_work_delayable_expires_get(const struct k_work_delayable *dwork) {
    return z_timeout_expires(&dwork->timeout);
}
k_ticks_t k_work_delayable_remaining_get(const struct k_work_delayable *dwork) {
    return z_timeout_remaining(&dwork->timeout);
}
