// Threads: each kernel thread is a host thread started on its entry function; priorities and names
// are recorded; joining waits for the entry to return and reclaims the host thread.
#include <sched.h>
#include <string.h>
#include <unistd.h>
#include "platform/kernel_internal.h"

// The host keeps at most 15 characters of a name.
static void set_host_name(pthread_t host, const char *name) {
    char host_name[16];
    strncpy(host_name, name, sizeof(host_name) - 1);
    // strncpy adds no terminator when it fills its limit. The name is cut because
    // pthread_setname_np rejects a longer one instead of shortening it.
    host_name[sizeof(host_name) - 1] = '\0';
    pthread_setname_np(host, host_name);
}

static void *thread_trampoline(void *arg) {
    struct k_thread *self = (struct k_thread *)arg;
    // Must come before anything that calls z_current, which would otherwise adopt this host thread
    // under a second record.
    z_set_current(self);
    {
        z_klock_guard guard;
        // If k_thread_start ran before this thread got here, _held is already false and the wait
        // is skipped, so an early start is not lost.
        while (self->_held) {
            z_wait(NULL, K_FOREVER, 0);
        }
        if (!K_TIMEOUT_EQ(self->_delay, K_NO_WAIT)) {
            z_wait(NULL, self->_delay, 0);
        }
    }
    self->_entry(self->_p1, self->_p2, self->_p3);
    // The state changes and the joiners wake under one hold of z_klock, so a joiner either sees
    // Z_THREAD_DEAD or is already queued to be woken.
    z_klock_guard guard;
    z_thread_state_set(self, Z_THREAD_DEAD);
    z_wake_all(&self->_join_q, 0);
    return NULL;
}

// The usable part of the caller's stack memory, 16-byte aligned at both ends.
static bool usable_stack(k_thread_stack_t *stack, size_t size, void **base, size_t *usable) {
    if (stack == NULL) {
        return false;
    }
    // The start is rounded up and the end down: 0x10000 bytes at 0x1008 give 0x1010 to 0x11000,
    // that is 0xFFF0 bytes.
    uintptr_t start = ((uintptr_t)stack + 15u) & ~(uintptr_t)15u;
    uintptr_t end = ((uintptr_t)stack + size) & ~(uintptr_t)15u;
    long host_min = sysconf(_SC_THREAD_STACK_MIN);
    size_t needed = K_SIM_HOST_STACK_MIN;
    // sysconf returns -1 when it has no value, and the kernel's own minimum then stands alone.
    if (host_min > 0 && (size_t)host_min > needed) {
        needed = (size_t)host_min;
    }
    if (end <= start || end - start < needed) {
        return false;
    }
    *base = (void *)start;
    *usable = end - start;
    return true;
}

k_tid_t k_thread_create(struct k_thread *new_thread, k_thread_stack_t *stack, size_t stack_size,
                        k_thread_entry_t entry, void *p1, void *p2, void *p3, int prio, uint32_t options,
                        k_timeout_t delay) {
    struct k_thread *t = new_thread;
    // Wipes the whole record, including its queue links, so the record must not belong to a thread
    // that is still alive.
    memset(t, 0, sizeof(*t));
    z_thread_host_init(t);
    t->_entry = entry;
    t->_p1 = p1;
    t->_p2 = p2;
    t->_p3 = p3;
    t->_prio = prio;
    t->_options = options;
    // K_FOREVER means the thread waits for k_thread_start. Its delay is then K_NO_WAIT, so it runs
    // as soon as it is started.
    t->_held = K_TIMEOUT_EQ(delay, K_FOREVER);
    t->_delay = t->_held ? K_NO_WAIT : delay;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    void *base;
    size_t usable;
    // When the caller's memory is missing or too small, the attributes stay at their defaults and
    // the host allocates the stack.
    if (usable_stack(stack, stack_size, &base, &usable)) {
        pthread_attr_setstack(&attr, base, usable);
    }
    pthread_t host;
    int rc = pthread_create(&host, &attr, thread_trampoline, t);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        printk("k_thread_create: host thread not created (%d)\n", rc);
        // Marked dead with _host_made still false, so k_thread_join returns 0 at once and never
        // touches a host thread that does not exist.
        t->_state = Z_THREAD_DEAD;
        return t;
    }
    t->_host_thread = (uint32_t)host;
    t->_host_made = true;
    return t;
}

void k_thread_start(k_tid_t thread) {
    z_klock_guard guard;
    if (thread->_held) {
        thread->_held = false;
        // A held thread waits on no queue, hence the NULL test. In any other state, clearing _held
        // is enough.
        if (thread->_state == Z_THREAD_WAITING && thread->_wq == NULL) {
            z_wake(thread, 0);
        }
    }
}

int k_thread_join(struct k_thread *thread, k_timeout_t timeout) {
    if (thread == z_current()) {
        return -EDEADLK;
    }
    {
        z_klock_guard guard;
        if (thread->_state != Z_THREAD_DEAD) {
            if (!z_may_block(timeout)) {
                return -EBUSY;
            }
            int rc = z_wait(&thread->_join_q, timeout, -EAGAIN);
            if (rc != 0) {
                return rc;
            }
        }
        if (!thread->_host_made || thread->_host_joined) {
            return 0;
        }
        // Claimed under z_klock so that only one of several joiners calls pthread_join, which is
        // allowed once per thread. The call itself can block, so it comes after the lock is
        // released.
        thread->_host_joined = true;
    }
    // The host thread may still be leaving its entry; once joined, its stack memory is free.
    pthread_join((pthread_t)thread->_host_thread, NULL);
    return 0;
}

k_tid_t k_current_get(void) { return z_current(); }

// The number is recorded and not passed to the host here. It matters when wait_q_insert compares
// it, so a thread already queued keeps its place.
void k_thread_priority_set(k_tid_t thread, int prio) {
    z_klock_guard guard;
    thread->_prio = prio;
}

int k_thread_priority_get(k_tid_t thread) {
    z_klock_guard guard;
    return thread->_prio;
}

int k_thread_name_set(k_tid_t thread, const char *name) {
    struct k_thread *t = thread ? thread : z_current();
    z_klock_guard guard;
    strncpy(t->_name, name ? name : "", sizeof(t->_name) - 1);
    t->_name[sizeof(t->_name) - 1] = '\0';
    // A joinable host thread stays addressable until it is joined.
    if ((t->_host_made && !t->_host_joined) || t == z_current()) {
        set_host_name(t == z_current() ? pthread_self() : (pthread_t)t->_host_thread, t->_name);
    }
    return 0;
}

// Returns a pointer into the record, not a copy, so a later k_thread_name_set changes the text
// behind it.
const char *k_thread_name_get(k_tid_t thread) { return thread->_name; }

void k_yield(void) { sched_yield(); }

void k_thread_custom_data_set(void *value) { z_current()->custom_data = value; }
void *k_thread_custom_data_get(void) { return z_current()->custom_data; }
