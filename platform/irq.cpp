// Interrupt masking and the simulated interrupt controller: one recursive host lock stands for
// "interrupts masked", and raised handlers run on the interrupt thread while holding it.
#include <time.h>
#include "platform/kernel_internal.h"
#include "platform/sim_irq.h"

// Two recursive host locks model masked interrupts and a locked scheduler, while per-thread
// counters track how deep each thread holds them. Raised handlers go into a ring, and one detached
// thread, started on first use, runs them in order under the interrupt lock. One condition
// variable serves that thread, raisers waiting for room and callers waiting for idle, so changes
// are broadcast. When both locks are needed, the scheduler lock is taken first.
static pthread_mutex_t irq_mask_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
static pthread_mutex_t sched_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
static thread_local unsigned int irq_depth;
static thread_local unsigned int sched_depth;
static thread_local bool in_isr;

unsigned int irq_lock(void) {
    pthread_mutex_lock(&irq_mask_lock);
    return irq_depth++;
}

// Restores the nesting depth the key was taken at; a key from an outer level also ends inner ones.
void irq_unlock(unsigned int key) {
    // Key 0 at depth 3 unlocks three times; a key at or above the current depth does nothing.
    while (irq_depth > key) {
        irq_depth--;
        pthread_mutex_unlock(&irq_mask_lock);
    }
}

bool k_is_in_isr(void) { return in_isr; }

void k_sched_lock(void) {
    // Handlers skip this lock, and k_sched_unlock skips it too, so the pair stays balanced.
    if (in_isr) {
        return;
    }
    pthread_mutex_lock(&sched_lock);
    sched_depth++;
}

void k_sched_unlock(void) {
    if (in_isr || sched_depth == 0) {
        return;
    }
    sched_depth--;
    pthread_mutex_unlock(&sched_lock);
}

// Fully releases both locks, however deeply nested, and returns the depths, so that a thread can
// let others in and later restore its state with z_locks_reacquire.
z_lock_depths z_locks_release_all(void) {
    z_lock_depths depths = {irq_depth, sched_depth};
    irq_unlock(0);
    while (sched_depth > 0) {
        sched_depth--;
        pthread_mutex_unlock(&sched_lock);
    }
    return depths;
}

void z_locks_reacquire(z_lock_depths depths) {
    // The scheduler lock comes first, in the same order as elsewhere; taking it while holding the
    // interrupt lock could deadlock with a thread doing the reverse.
    while (sched_depth < depths.sched) {
        pthread_mutex_lock(&sched_lock);
        sched_depth++;
    }
    while (irq_depth < depths.irq) {
        irq_lock();
    }
}

bool z_isr_enter(void) {
    // The old value is handed back so that a handler run inside another one doesn't end interrupt
    // context for the outer one.
    bool previous = in_isr;
    in_isr = true;
    return previous;
}

void z_isr_exit(bool previous) { in_isr = previous; }

void sim_irq_run(sim_isr_t isr, void *arg) {
    unsigned int key = irq_lock();
    bool previous = z_isr_enter();
    isr(arg);
    z_isr_exit(previous);
    irq_unlock(key);
}

// Raised handlers wait in a ring for the interrupt thread.
#define IRQ_QUEUE_LEN 256
struct pending_irq {
    sim_isr_t isr;
    void *arg;
};
static pending_irq irq_queue[IRQ_QUEUE_LEN];
static unsigned int irq_queue_head, irq_queue_count;
static bool irq_handler_running;
static pthread_mutex_t irq_queue_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t irq_queue_changed;
static pthread_once_t irq_thread_once = PTHREAD_ONCE_INIT;

static void *irq_thread_main(void *unused) {
    z_current();
    k_thread_name_set(NULL, "sim-irq");
    pthread_mutex_lock(&irq_queue_lock);
    for (;;) {
        while (irq_queue_count == 0) {
            pthread_cond_wait(&irq_queue_changed, &irq_queue_lock);
        }
        pending_irq next = irq_queue[irq_queue_head];
        irq_queue_head = (irq_queue_head + 1) % IRQ_QUEUE_LEN;
        irq_queue_count--;
        // Set under the same lock hold that removes the entry, so sim_irq_wait_idle can't see an
        // empty ring while this handler has yet to run.
        irq_handler_running = true;
        pthread_cond_broadcast(&irq_queue_changed);
        // The ring is unlocked during the handler so that it, and other threads, can raise more.
        pthread_mutex_unlock(&irq_queue_lock);
        sim_irq_run(next.isr, next.arg);
        pthread_mutex_lock(&irq_queue_lock);
        irq_handler_running = false;
        pthread_cond_broadcast(&irq_queue_changed);
    }
    return NULL;
}

static void irq_thread_start(void) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // sim_irq_wait_idle passes a monotonic deadline, so the condition must use that clock. This is
    // why it is set up here, and why its users go through pthread_once first.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&irq_queue_changed, &attr);
    pthread_condattr_destroy(&attr);
    pthread_t thread;
    pthread_create(&thread, NULL, irq_thread_main, NULL);
    pthread_detach(thread);
}

int sim_irq_raise(sim_isr_t isr, void *arg) {
    pthread_once(&irq_thread_once, irq_thread_start);
    // A handler, or a thread with interrupts masked, would wait for the interrupt thread forever.
    bool may_wait = !in_isr && irq_depth == 0;
    pthread_mutex_lock(&irq_queue_lock);
    while (irq_queue_count == IRQ_QUEUE_LEN) {
        if (!may_wait) {
            pthread_mutex_unlock(&irq_queue_lock);
            return -ENOMEM;
        }
        pthread_cond_wait(&irq_queue_changed, &irq_queue_lock);
    }
    // The free slot follows the last entry, wrapping round: head 250 with 10 waiting gives slot 4.
    irq_queue[(irq_queue_head + irq_queue_count) % IRQ_QUEUE_LEN] = {isr, arg};
    irq_queue_count++;
    pthread_cond_broadcast(&irq_queue_changed);
    pthread_mutex_unlock(&irq_queue_lock);
    return 0;
}

// Returns true once the ring is empty and no handler is running, or false if that hasn't happened
// within real_ms of host time. Called from a handler on the interrupt thread it can't succeed, as
// that handler itself counts as running.
bool sim_irq_wait_idle(uint32_t real_ms) {
    pthread_once(&irq_thread_once, irq_thread_start);
    struct timespec until = z_monotonic_after_ns((uint64_t)real_ms * 1000000u);
    pthread_mutex_lock(&irq_queue_lock);
    bool idle = true;
    while (irq_queue_count > 0 || irq_handler_running) {
        if (pthread_cond_timedwait(&irq_queue_changed, &irq_queue_lock, &until) != 0) {
            // The state may have changed just as the wait ended, so it is checked once more under
            // the lock.
            idle = irq_queue_count == 0 && !irq_handler_running;
            break;
        }
    }
    pthread_mutex_unlock(&irq_queue_lock);
    return idle;
}
