// The `_asyncio` module: the task queue and task types behind a scheduler written in Python.
// Relies on py/pairheap.h for the queue and on the context dictionary held in the interpreter state.
#pragma once
#include "py/obj.h"
#include "py/pairheap.h"

// A task queue's tasks and the tasks themselves; a task is in at most one queue.
typedef struct _qn_obj_task_queue_t {
    qn_obj_base_t base;
    qn_pairheap_t *heap;
} qn_obj_task_queue_t;

typedef struct _qn_obj_task_t {
    qn_pairheap_t pairheap;
    qn_obj_t coro;
    qn_obj_t data;    // what it waits on; when done, what waiters get; set to CancelledError by cancel()
    qn_obj_t state;   // True running, None done, False done and awaited, a TaskQueue: its waiters
    qn_obj_t ph_key;  // small int: the millisecond tick it is due at
} qn_obj_task_t;
static_assert(sizeof(qn_obj_task_t) == 32, "a task fills two heap blocks");

extern const qn_obj_type_t qn_type_task_queue;
extern const qn_obj_type_t qn_type_task;
extern const qn_obj_module_t qn_module__asyncio;
