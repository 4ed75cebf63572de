// The `_asyncio` module: TaskQueue (a pairing heap of tasks ordered by due tick) and Task (awaitable,
// cancellable). Relies on py/pairheap.h, the supervisor clock and the context dict in the state.
#include "extmod/modasyncio.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "supervisor/shared/tick.h"

// The wrapped 29-bit millisecond counter the scheduler keys tasks by.
#define TICKS_PERIOD (0x20000000)
// The period is a power of two, so masking with this is the same as taking the remainder.
#define TICKS_MAX (TICKS_PERIOD - 1)
#define TICKS_HALFPERIOD (TICKS_PERIOD / 2)

// The mask keeps the result between 0 and 536870911, which fits a small int, as the keys must.
static qn_obj_t ticks_now(void) {
    return QN_OBJ_NEW_SMALL_INT((qn_int_t)((supervisor_ticks_ms64() - 65536) & TICKS_MAX));
}

// a - b in the wrapped tick space: negative when a is before b.
static qn_int_t ticks_diff(qn_obj_t a, qn_obj_t b) {
    // Adding half a period before the mask and taking it off afterwards folds the difference into
    // -268435456 to 268435455. With a = 5 and b = 536870911 the raw difference is -536870906, the
    // masked sum 268435462 and the result 6, so a is 6 ticks after b although its number is
    // smaller. The order holds just for ticks less than half a period apart.
    qn_uint_t diff = (qn_uint_t)(QN_OBJ_SMALL_INT_VALUE(a) - QN_OBJ_SMALL_INT_VALUE(b));
    return (qn_int_t)((diff + TICKS_HALFPERIOD) & TICKS_MAX) - TICKS_HALFPERIOD;
}

// The casts rely on the heap node being the first member of the task struct. Equal keys are not
// less than each other in either direction.
static bool task_lt(qn_pairheap_t *a, qn_pairheap_t *b) {
    return ticks_diff(((qn_obj_task_t *)a)->ph_key, ((qn_obj_task_t *)b)->ph_key) < 0;
}

// ---------------------------------------------------------------------------------------------------
// Checked access to the objects Python code hands over.

QN_NORETURN static void raise_wrong_type(qstr what, qstr expected, qn_obj_t got) {
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q must be of type %q, not %q"), what, expected,
                      (qstr)qn_obj_get_type(got)->name);
}

// The native task behind o (a Task or an instance of a Python subclass), or null.
static qn_obj_task_t *task_or_null(qn_obj_t o) {
    if (!qn_obj_is_obj(o) || o == QN_NULL_OBJ) {
        return nullptr;
    }
    qn_obj_t native = qn_obj_cast_to_native_base(o, &qn_type_task);
    if (native == QN_NULL_OBJ) {
        return nullptr;
    }
    // An instance of a Python subclass may not have its native part set up yet, so this is checked
    // before the pointer is handed out.
    qn_obj_assert_native_inited(native);
    return (qn_obj_task_t *)QN_OBJ_TO_PTR(native);
}

// For callers that cannot go on without a task: where task_or_null returns null this raises
// TypeError, with what naming the argument.
static qn_obj_task_t *task_arg(qstr what, qn_obj_t o) {
    qn_obj_task_t *task = task_or_null(o);
    if (task == nullptr) {
        raise_wrong_type(what, QN_QSTR_Task, o);
    }
    return task;
}

// Matches the exact type, whereas task_arg also takes instances of Python subclasses.
static qn_obj_task_queue_t *task_queue_arg(qstr what, qn_obj_t o) {
    if (!qn_obj_is_type(o, &qn_type_task_queue)) {
        raise_wrong_type(what, QN_QSTR_TaskQueue, o);
    }
    return (qn_obj_task_queue_t *)QN_OBJ_TO_PTR(o);
}

// A key of the scheduler's context; a missing key (or no context yet in this run) raises KeyError.
static qn_obj_t context_get(qstr key) {
    qn_obj_dict_t *context = qn_state_ctx.vm.qn_asyncio_context;
    if (context == nullptr) {
        qn_raise_type_arg(&qn_type_KeyError, QN_OBJ_NEW_QSTR(key));
    }
    return qn_obj_dict_get(QN_OBJ_FROM_PTR(context), QN_OBJ_NEW_QSTR(key));
}

// ---------------------------------------------------------------------------------------------------
// TaskQueue.

static qn_obj_t task_queue_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, 0, false);
    qn_obj_task_queue_t *self = qn_obj_malloc_with_finaliser(qn_obj_task_queue_t, type);
    self->heap = nullptr;
    return QN_OBJ_FROM_PTR(self);
}

// Gives the task that is due first and leaves it queued; an empty queue gives None, where pop
// raises.
static qn_obj_t task_queue_peek(qn_obj_t self_in) {
    qn_obj_task_queue_t *self = (qn_obj_task_queue_t *)QN_OBJ_TO_PTR(self_in);
    // The root node lies at the very start of its task, so its address is also that of the task
    // object.
    return self->heap == nullptr ? qn_const_none : QN_OBJ_FROM_PTR(self->heap);
}
static QN_DEFINE_CONST_FUN_OBJ_1(task_queue_peek_obj, task_queue_peek);

// Melds a task in: a queued task would end up in two places at once, so it is refused.
static void task_queue_push_task(qn_obj_task_queue_t *self, qn_obj_task_t *task, qn_obj_t key) {
    if (qn_pairheap_is_queued(&task->pairheap)) {
        qn_raise_ValueError(QN_ERROR_TEXT("task already in a queue"));
    }
    // Queueing clears the wait link, so callers that need data to hold something, as task_iternext
    // and task_cancel do, must set it after the push.
    task->data = qn_const_none;
    task->ph_key = key;
    // The new task may become the root, so the returned heap has to be stored back.
    self->heap = qn_pairheap_push(task_lt, self->heap, &task->pairheap);
}

static qn_obj_t task_queue_push(size_t n_args, const qn_obj_t *args) {
    qn_obj_task_queue_t *self = (qn_obj_task_queue_t *)QN_OBJ_TO_PTR(args[0]);
    qn_obj_task_t *task = task_arg(QN_QSTR_task, args[1]);
    // Without a key the task is due now.
    qn_obj_t key = ticks_now();
    if (n_args == 3) {
        key = args[2];
        // An int too large for a small int is reported as out of range rather than as a wrong
        // type. It cannot be let through, because ticks_diff reads keys as small ints.
        if (qn_obj_is_int(key) && !qn_obj_is_small_int(key)) {
            qn_raise_msg_varg(&qn_type_OverflowError, QN_ERROR_TEXT("%q out of range"), (qstr)QN_QSTR_key);
        }
        if (!qn_obj_is_small_int(key)) {
            raise_wrong_type(QN_QSTR_key, QN_QSTR_int, key);
        }
    }
    task_queue_push_task(self, task, key);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(task_queue_push_obj, 2, 3, task_queue_push);

static qn_obj_t task_queue_pop(qn_obj_t self_in) {
    qn_obj_task_queue_t *self = (qn_obj_task_queue_t *)QN_OBJ_TO_PTR(self_in);
    qn_pairheap_t *root = self->heap;
    if (root == nullptr) {
        qn_raise_msg(&qn_type_IndexError, QN_ERROR_TEXT("empty heap"));
    }
    // What is left is melded into a new heap, and the old root is then handed to the caller as the
    // task.
    self->heap = qn_pairheap_pop(task_lt, root);
    return QN_OBJ_FROM_PTR(root);
}
static QN_DEFINE_CONST_FUN_OBJ_1(task_queue_pop_obj, task_queue_pop);

// Takes a task out from wherever it stands in the heap, not just from the root; the root may
// change, so it is stored back.
static void task_queue_remove_task(qn_obj_task_queue_t *self, qn_obj_task_t *task) {
    self->heap = qn_pairheap_delete(task_lt, self->heap, &task->pairheap);
}

static qn_obj_t task_queue_remove(qn_obj_t self_in, qn_obj_t task_in) {
    task_queue_remove_task((qn_obj_task_queue_t *)QN_OBJ_TO_PTR(self_in), task_arg(QN_QSTR_task, task_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(task_queue_remove_obj, task_queue_remove);

// A queue that is collected lets go of its tasks, so that one still held elsewhere may join another queue
// (the collector runs finalisers before it frees anything, so every task is still there).
static qn_obj_t task_queue_del(qn_obj_t self_in) {
    qn_obj_task_queue_t *self = (qn_obj_task_queue_t *)QN_OBJ_TO_PTR(self_in);
    while (self->heap != nullptr) {
        self->heap = qn_pairheap_pop(task_lt, self->heap);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(task_queue_del_obj, task_queue_del);

static const qn_rom_map_elem_t task_queue_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&task_queue_del_obj)},
    {QN_ROM_QSTR(QN_QSTR_peek), QN_ROM_PTR(&task_queue_peek_obj)},
    {QN_ROM_QSTR(QN_QSTR_push), QN_ROM_PTR(&task_queue_push_obj)},
    {QN_ROM_QSTR(QN_QSTR_pop), QN_ROM_PTR(&task_queue_pop_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&task_queue_remove_obj)},
};
static QN_DEFINE_CONST_DICT(task_queue_locals_dict, task_queue_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(qn_type_task_queue, QN_QSTR_TaskQueue, QN_TYPE_FLAG_NONE, make_new, task_queue_make_new,
                         locals_dict, &task_queue_locals_dict);

// ---------------------------------------------------------------------------------------------------
// Task.

static qn_obj_t task_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 2, false);
    // The exact dict type is required because the pointer is cast to a dict below.
    if (n_args == 2 && !qn_obj_is_type(args[1], &qn_type_dict)) {
        raise_wrong_type(QN_QSTR_globals, QN_QSTR_dict, args[1]);
    }
    qn_obj_task_t *self = qn_obj_malloc(qn_obj_task_t, type);
    // Marks the node as unqueued, which the check in task_queue_push_task reads.
    qn_pairheap_init_node(&self->pairheap);
    self->coro = args[0];
    self->data = qn_const_none;
    // True stands for running with nobody waiting yet; task_getiter puts a queue here on the first
    // await.
    self->state = qn_const_true;
    self->ph_key = QN_OBJ_NEW_SMALL_INT(0);
    if (n_args == 2) {
        // The context belongs to the interpreter state and not to this task: a later Task given a
        // dict replaces it for all tasks. task_cancel and task_iternext look up the current task,
        // the run queue and CancelledError there.
        qn_state_ctx.vm.qn_asyncio_context = (qn_obj_dict_t *)QN_OBJ_TO_PTR(args[1]);
    }
    return QN_OBJ_FROM_PTR(self);
}

// None and False both mean done, and differ in whether the task has been waited on; True or a
// queue of waiters means it still runs.
static bool task_is_done(const qn_obj_task_t *self) {
    return self->state == qn_const_none || self->state == qn_const_false;
}

static qn_obj_t task_done(qn_obj_t self_in) {
    return qn_obj_new_bool(task_is_done(task_arg(QN_QSTR_self, self_in)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(task_done_obj, task_done);

// The innermost task of an await chain starting at self. The links are writable from Python, so a
// loop among them is an error rather than a hang (the tortoise moves every second step).
static qn_obj_task_t *innermost_task(qn_obj_task_t *self) {
    // With A waiting on B and B on A, the walk visits B, A, B while the tortoise moves once, to B,
    // so the third step finds them equal. A task that waits on itself is caught at the first step.
    qn_obj_task_t *tortoise = self;
    bool step_tortoise = false;
    for (qn_obj_task_t *inner; (inner = task_or_null(self->data)) != nullptr;) {
        self = inner;
        if (step_tortoise) {
            // The tortoise follows links that self has already passed, so there is a task at the
            // end of this one.
            tortoise = task_or_null(tortoise->data);
        }
        step_tortoise = !step_tortoise;
        if (self == tortoise) {
            qn_raise_RuntimeError(QN_ERROR_TEXT("tasks wait on each other"));
        }
    }
    return self;
}

static qn_obj_t task_cancel(qn_obj_t self_in) {
    qn_obj_task_t *self = task_arg(QN_QSTR_self, self_in);
    // A finished task is left as it is, and False tells the caller that nothing was cancelled.
    if (task_is_done(self)) {
        return qn_const_false;
    }
    // Compares native tasks, so an instance of a Python subclass is recognised as the current task
    // too.
    if (task_or_null(context_get(QN_QSTR_cur_task)) == self) {
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("can't cancel self"));
    }
    // From here on self is the task at the end of the await chain. Cancelling A while it awaits B
    // therefore marks B, and A stays parked among the waiters of B.
    self = innermost_task(self);
    qn_obj_task_queue_t *task_queue = task_queue_arg(QN_QSTR__task_queue, context_get(QN_QSTR__task_queue));
    qn_obj_t dest[3];
    // After the walk data is not a task. If it has a remove method it is taken for the queue the
    // task is parked on; otherwise the task is treated as one in the run queue, and is moved only
    // when its due tick still lies ahead.
    qn_load_method_maybe(self->data, QN_QSTR_remove, dest);
    if (dest[0] != QN_OBJ_NULL) {
        // Off whatever it waits on, then due at once.
        dest[2] = QN_OBJ_FROM_PTR(self);
        qn_call_method_n_kw(1, 0, dest);
        // The removal has to come first, as pushing a task that is still queued raises ValueError.
        task_queue_push_task(task_queue, self, ticks_now());
    } else if (ticks_diff(self->ph_key, ticks_now()) > 0) {
        // Sleeping into the future: run it now instead.
        task_queue_remove_task(task_queue, self);
        task_queue_push_task(task_queue, self, ticks_now());
    }
    // Set last, because the pushes above reset data to None.
    self->data = context_get(QN_QSTR_CancelledError);
    return qn_const_true;
}
static QN_DEFINE_CONST_FUN_OBJ_1(task_cancel_obj, task_cancel);

static qn_obj_t task_getiter(qn_obj_t self_in, qn_obj_iter_buf_t *iter_buf) {
    qn_obj_task_t *self = task_arg(QN_QSTR_self, self_in);
    if (task_is_done(self)) {
        self->state = qn_const_false;  // it has now been waited on
    } else if (self->state == qn_const_true) {
        // The first await swaps True for an empty queue, and later awaits find that queue and
        // share it.
        self->state = task_queue_make_new(&qn_type_task_queue, 0, 0, nullptr);
    } else if (!qn_obj_is_type(self->state, &qn_type_task_queue)) {
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("can't wait"));
    }
    // A task is its own iterator, so awaiting it needs no further object.
    return self_in;
}

static qn_obj_t task_await(qn_obj_t self_in) {
    return task_getiter(self_in, nullptr);
}
static QN_DEFINE_CONST_FUN_OBJ_1(task_await_obj, task_await);

// One resumption of `await task`: the result once it is done, else park the current task on its waiters.
static qn_obj_t task_iternext(qn_obj_t self_in) {
    qn_obj_task_t *self = task_arg(QN_QSTR_self, self_in);
    if (task_is_done(self)) {
        // In a finished task data holds the outcome: None ends the await without a value, and
        // anything else is raised in the waiter.
        if (self->data == qn_const_none) {
            qn_raise_StopIteration(QN_OBJ_NULL);
        }
        nlr_jump(QN_OBJ_TO_PTR(qn_make_raise_obj(self->data)));
    }
    // The state may have been written from Python since the await began.
    if (!qn_obj_is_type(self->state, &qn_type_task_queue)) {
        qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("can't wait"));
    }
    qn_obj_task_t *current = task_arg(QN_QSTR_cur_task, context_get(QN_QSTR_cur_task));
    task_queue_push_task((qn_obj_task_queue_t *)QN_OBJ_TO_PTR(self->state), current, ticks_now());
    // Must follow the push, which clears data. This is the link that innermost_task walks when the
    // waiting task is cancelled.
    current->data = self_in;
    // Yielding None suspends the waiting coroutine; when it is resumed, this function runs again
    // and checks whether the task is done.
    return qn_const_none;
}

static const qn_getiter_iternext_custom_t task_getiter_iternext = {task_getiter, task_iternext};

static void task_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    qn_obj_task_t *self = (qn_obj_task_t *)QN_OBJ_TO_PTR(self_in);
    // A null dest[0] asks for a load. For a method, dest[1] is filled with the task as well, which
    // binds it.
    if (dest[0] == QN_OBJ_NULL) {
        switch (attr) {
            case QN_QSTR_coro: dest[0] = self->coro; break;
            case QN_QSTR_data: dest[0] = self->data; break;
            case QN_QSTR_state: dest[0] = self->state; break;
            case QN_QSTR_ph_key: dest[0] = self->ph_key; break;
            case QN_QSTR___await__: dest[0] = QN_OBJ_FROM_PTR(&task_await_obj); dest[1] = self_in; break;
            case QN_QSTR_cancel: dest[0] = QN_OBJ_FROM_PTR(&task_cancel_obj); dest[1] = self_in; break;
            case QN_QSTR_done: dest[0] = QN_OBJ_FROM_PTR(&task_done_obj); dest[1] = self_in; break;
            default: break;
        }
        return;
    }
    // Stores only; deletions (dest[1] null) are refused like every other name.
    if (dest[1] == QN_OBJ_NULL) {
        return;
    }
    // Only data and state can be written. Setting dest[0] to null reports the store as done; for
    // other names it is left alone, which tells the caller that the store was refused.
    if (attr == QN_QSTR_data) {
        self->data = dest[1];
        dest[0] = QN_OBJ_NULL;
    } else if (attr == QN_QSTR_state) {
        self->state = dest[1];
        dest[0] = QN_OBJ_NULL;
    }
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_task, QN_QSTR_Task, QN_TYPE_FLAG_ITER_PAIR, make_new, task_make_new, attr, task_attr,
                         iter, &task_getiter_iternext);

// ---------------------------------------------------------------------------------------------------
// The module.

static const qn_rom_map_elem_t asyncio_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR__asyncio)},
    {QN_ROM_QSTR(QN_QSTR_TaskQueue), QN_ROM_PTR(&qn_type_task_queue)},
    {QN_ROM_QSTR(QN_QSTR_Task), QN_ROM_PTR(&qn_type_task)},
};
QN_DEFINE_MODULE(qn_module__asyncio, asyncio_module_globals_table);
