// The background-callback queue: work other contexts hand to the main thread, run at its safe points.
// Relies on the kernel's interrupt masking (platform/kernel.h) and, for teardown, the collected heap.
#pragma once
#include <stdbool.h>
#include "py/qnhost.h"

typedef void (*background_callback_fun)(void *data);

// Owned by whoever queues it, usually static. Queued exactly when prev is set or it is the head.
typedef struct background_callback {
    background_callback_fun fun;  // null: the record runs nothing
    void *data;
    struct background_callback *next;
    struct background_callback *prev;
} background_callback_t;

// Any context. Storing into a record that is already queued changes what its pending run does.
void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
// Any context: queue cb unless it is queued already (then nothing happens, not even a wake-up).
void background_callback_add_core(background_callback_t *cb);
// Main thread only: runs what was queued before the call; records queued meanwhile wait for the next.
// The core's background work (py/qnhost.h) is this queue's run itself, so the interpreter's call after
// every jump goes straight here.
static inline void background_callback_run_all(void) { qn_host_background_work(); }
// Main thread, at interpreter teardown: drops the records whose storage or data lies on the Python heap.
void background_callback_reset(void);
// During a collection: the data of every queued record is a root.
void background_callback_gc_collect(void);

// Main thread: while prevented (counted), runs do nothing, as inside a run; queueing still works.
void background_callback_prevent(void);
void background_callback_allow(void);
