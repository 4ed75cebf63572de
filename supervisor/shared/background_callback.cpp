// The background-callback queue: a doubly linked list of caller-owned records, changed only with
// interrupts masked. Relies on platform/kernel.h (irq_lock), the port's wake-up and the collector.
#include "supervisor/shared/background_callback.h"
#include "platform/kernel.h"
#include "py/gc.h"
#include "supervisor/port.h"

static background_callback_t *callback_head;
static background_callback_t *callback_tail;
// The records of the run in progress that have not run yet, linked by next. Kept here rather than
// only on the running frame so that a collection inside a callback still marks their data, and a
// callback that raises out of the run does not leave them marked as queued but in no list.
static background_callback_t *pass_next;
// Non-zero while a run is in progress or runs are prevented.
static int background_prevention_count;

static void append_locked(background_callback_t **head, background_callback_t **tail, background_callback_t *cb) {
    cb->next = nullptr;
    cb->prev = *tail;
    if (*tail != nullptr) {
        (*tail)->next = cb;
    } else {
        *head = cb;
    }
    *tail = cb;
}

void background_callback_add_core(background_callback_t *cb) {
    unsigned int key = irq_lock();
    if (cb->prev != nullptr || callback_head == cb) {
        irq_unlock(key);
        return;
    }
    append_locked(&callback_head, &callback_tail, cb);
    irq_unlock(key);
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

void qn_host_background_work(void) {
    port_background_task();
    // Read unmasked: this runs after every jump of the interpreter, and a record queued just after
    // the test is seen by the next call.
    if (__atomic_load_n(&callback_head, __ATOMIC_RELAXED) == nullptr) {
        return;
    }
    unsigned int key = irq_lock();
    if (background_prevention_count != 0) {
        irq_unlock(key);
        return;
    }
    background_prevention_count = 1;
    pass_next = callback_head;
    callback_head = nullptr;
    callback_tail = nullptr;
    while (pass_next != nullptr) {
        background_callback_t *cb = pass_next;
        pass_next = cb->next;
        cb->next = nullptr;
        cb->prev = nullptr;
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        irq_unlock(key);
        // From here the record may be queued again (it lands in the new list) or released.
        if (fun != nullptr) {
            fun(data);
        }
        key = irq_lock();
    }
    background_prevention_count--;
    irq_unlock(key);
}

void background_callback_prevent(void) {
    unsigned int key = irq_lock();
    background_prevention_count++;
    irq_unlock(key);
}

void background_callback_allow(void) {
    unsigned int key = irq_lock();
    if (background_prevention_count > 0) {
        background_prevention_count--;
    }
    irq_unlock(key);
}

// Moves the records of one chain (linked by next) that do not touch the Python heap to the kept list.
static void keep_off_heap_locked(background_callback_t *cb, background_callback_t **head, background_callback_t **tail) {
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        cb->next = nullptr;
        cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb) && !gc_ptr_on_heap(cb->data)) {
            append_locked(head, tail, cb);
        }
        cb = next;
    }
}

void background_callback_reset(void) {
    unsigned int key = irq_lock();
    background_callback_t *kept_head = nullptr;
    background_callback_t *kept_tail = nullptr;
    // What an interrupted run had still to do was queued before everything in the current list.
    keep_off_heap_locked(pass_next, &kept_head, &kept_tail);
    pass_next = nullptr;
    keep_off_heap_locked(callback_head, &kept_head, &kept_tail);
    callback_head = kept_head;
    callback_tail = kept_tail;
    background_prevention_count = 0;
    irq_unlock(key);
}

// Walks one chain a step at a time under the lock, marking outside it: only the main thread (which is
// collecting) removes records, and other contexts only append.
static void mark_chain(background_callback_t *const *start) {
    unsigned int key = irq_lock();
    background_callback_t *cb = *start;
    while (cb != nullptr) {
        void *data = cb->data;
        cb = cb->next;
        irq_unlock(key);
        gc_collect_ptr(data);
        key = irq_lock();
    }
    irq_unlock(key);
}

void background_callback_gc_collect(void) {
    mark_chain(&pass_next);
    mark_chain(&callback_head);
}
