// Blocking and waking: wait queues ordered by priority, the per-thread wait record, and the records
// of host threads the kernel did not create (the main thread, a test's own thread).
#include <string.h>
#include "platform/kernel_internal.h"

// z_wait puts the calling thread's record on a wait queue, the deadline list or both, then sleeps
// on that thread's own condition variable. z_wake, called by whoever satisfies the wait, removes
// the record from both places, stores the result and signals. All of this happens under z_klock,
// and _wdone is the one sign that a wait has ended. Each thread finds its record through a
// thread-local pointer.
pthread_mutex_t z_klock = PTHREAD_MUTEX_INITIALIZER;

static_assert(sizeof(pthread_t) <= sizeof(uint32_t), "k_thread keeps the host thread in 32 bits");
static_assert(sizeof(pthread_cond_t) <= sizeof(((k_thread *)0)->_host_cond), "host condition storage");

// Lives in the host thread's own storage, so a pointer to an adopted record is valid only while
// that thread exists.
static thread_local struct k_thread adopted_record;
static thread_local struct k_thread *current_record;

pthread_cond_t *z_thread_cond(struct k_thread *thread) {
    return reinterpret_cast<pthread_cond_t *>(thread->_host_cond);
}

void z_thread_host_init(struct k_thread *thread) { pthread_cond_init(z_thread_cond(thread), NULL); }

void z_set_current(struct k_thread *thread) { current_record = thread; }

struct k_thread *z_current(void) {
    if (current_record == NULL) {
        struct k_thread *t = &adopted_record;
        memset(t, 0, sizeof(*t));
        z_thread_host_init(t);
        t->_adopted = true;
        t->_host_thread = (uint32_t)pthread_self();
        t->_prio = CONFIG_MAIN_THREAD_PRIORITY;
        pthread_getname_np(pthread_self(), t->_name, sizeof(t->_name));
        current_record = t;
    }
    return current_record;
}

struct k_thread *z_wait_q_first(_wait_q_t *queue) { return queue->head; }

// Lower priority numbers go first; equal priorities keep their arrival order.
static void wait_q_insert(_wait_q_t *queue, struct k_thread *thread) {
    struct k_thread *after = queue->tail;
    // Searching from the tail and stopping at an equal priority puts a newcomer behind its equals:
    // 3 added to 1, 3, 5 goes between 3 and 5. If the search runs off the front, the thread
    // becomes the head.
    while (after != NULL && after->_prio > thread->_prio) {
        after = after->_wprev;
    }
    thread->_wprev = after;
    thread->_wnext = after ? after->_wnext : queue->head;
    if (thread->_wnext) {
        thread->_wnext->_wprev = thread;
    } else {
        queue->tail = thread;
    }
    if (after) {
        after->_wnext = thread;
    } else {
        queue->head = thread;
    }
    thread->_wq = queue;
}

static void wait_q_remove(struct k_thread *thread) {
    _wait_q_t *queue = thread->_wq;
    if (thread->_wprev) {
        thread->_wprev->_wnext = thread->_wnext;
    } else {
        queue->head = thread->_wnext;
    }
    if (thread->_wnext) {
        thread->_wnext->_wprev = thread->_wprev;
    } else {
        queue->tail = thread->_wprev;
    }
    // z_wake and k_thread_start read a NULL _wq as not queued, so it must be cleared along with
    // the links.
    thread->_wq = NULL;
    thread->_wnext = thread->_wprev = NULL;
}

int z_wait(_wait_q_t *queue, k_timeout_t timeout, int timeout_result) {
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT) || k_is_in_isr()) {
        return timeout_result;
    }
    int64_t deadline = z_deadline(timeout);
    if (deadline != Z_DEADLINE_NEVER && deadline <= z_now()) {
        return timeout_result;
    }
    struct k_thread *self = z_current();
    // Reset before the record can be reached through a queue or the deadline list; a flag left
    // from the last wait would end this one at once.
    self->_wdone = false;
    self->_wresult = timeout_result;
    if (queue) {
        wait_q_insert(queue, self);
    }
    if (deadline != Z_DEADLINE_NEVER) {
        self->_wtimeout.kind = Z_TIMEOUT_WAIT;
        z_timeout_add(&self->_wtimeout, deadline);
    }
    z_thread_state_set(self, Z_THREAD_WAITING);
    z_lock_depths held = z_locks_release_all();
    // pthread_cond_wait releases z_klock while asleep and may return without a signal, so only
    // _wdone ends the loop.
    while (!self->_wdone) {
        pthread_cond_wait(z_thread_cond(self), &z_klock);
    }
    self->_state = Z_THREAD_RUNNING;
    int result = self->_wresult;
    if (held.irq || held.sched) {
        // The interrupt and scheduler locks come before z_klock in the lock order, so taking them
        // back while holding it could deadlock. Other threads can change the object in this gap,
        // which is why callers rely on the result and on data left in their own record.
        pthread_mutex_unlock(&z_klock);
        z_locks_reacquire(held);
        pthread_mutex_lock(&z_klock);
    }
    return result;
}

void z_wake(struct k_thread *thread, int result) {
    if (thread->_wq) {
        wait_q_remove(thread);
    }
    // Taking the deadline off the list keeps it from expiring later and ending some other wait of
    // this thread.
    if (thread->_wtimeout.linked) {
        z_timeout_remove(&thread->_wtimeout);
    }
    thread->_wresult = result;
    thread->_wdone = true;
    thread->_state = Z_THREAD_READY;
    pthread_cond_signal(z_thread_cond(thread));
    z_settle_note(thread);
}

void z_wake_all(_wait_q_t *queue, int result) {
    // Ends because z_wake unlinks the head each time; waiters are woken in priority order.
    while (queue->head) {
        z_wake(queue->head, result);
    }
}
