// The `select` module: poll objects over anything with the stream protocol's poll request (sockets,
// serial ports, in-memory streams). Relies on py/stream.h and the interruptible delay of the supervisor.
#include <math.h>
#include "py/map.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/tick.h"

// Keeps a set of stream objects with the events asked of them, and sweeps that set until something
// is ready or time runs out. Poll objects and select() share one path: both fill a dict of masks,
// which poll_wait walks, asking each stream through poll_one. poll() returns the resulting list,
// ipoll() wraps it in an iterator, and select() sorts it back into three lists. Registration
// checks that an object can be polled, so the sweep calls its ioctl without testing again.
#define POLL_IN (0x0001)
#define POLL_OUT (0x0004)
#define POLL_ERR (0x0008)
#define POLL_HUP (0x0010)
#define IPOLL_ONE_SHOT (1)

// poll_one hands the script's mask to the stream and returns the stream's bits without translating
// them, so these values must agree.
static_assert(POLL_IN == QN_STREAM_POLL_RD && POLL_OUT == QN_STREAM_POLL_WR, "the module's flags are the stream's");

typedef struct _select_poll_obj_t {
    qn_obj_base_t base;
    // Values must stay small ints, because poll_wait unpacks them without a type check. select()
    // also reuses the values of its own private dict to hold results.
    qn_obj_t registered;  // dict: object -> event mask (small int)
} select_poll_obj_t;

static qn_map_t *registered_map(qn_obj_t self_in) {
    return qn_obj_dict_get_map(((select_poll_obj_t *)QN_OBJ_TO_PTR(self_in))->registered);
}

// Keeping the low 16 bits makes the mask non-negative whatever was passed: -1 becomes 0xffff, and
// 0x10001 becomes 0x0001. With no argument the mask is 0x0005, readable or writable.
static qn_obj_t event_mask_arg(size_t n_args, const qn_obj_t *args, size_t i) {
    if (n_args <= i) {
        return QN_OBJ_NEW_SMALL_INT(POLL_IN | POLL_OUT);
    }
    return QN_OBJ_NEW_SMALL_INT(qn_obj_get_int(args[i]) & 0xffff);
}

// register(obj[, eventmask]): registering again replaces the mask.
static qn_obj_t poll_register(size_t n_args, const qn_obj_t *args) {
    qn_get_stream_raise(args[1], QN_STREAM_OP_IOCTL);
    qn_map_lookup(registered_map(args[0]), args[1], QN_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = event_mask_arg(n_args, args, 2);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_register_obj, 2, 3, poll_register);

static qn_obj_t poll_unregister(qn_obj_t self_in, qn_obj_t obj) {
    qn_obj_dict_delete(((select_poll_obj_t *)QN_OBJ_TO_PTR(self_in))->registered, obj);  // KeyError if absent
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(poll_unregister_obj, poll_unregister);

static qn_obj_t poll_modify(qn_obj_t self_in, qn_obj_t obj, qn_obj_t mask) {
    // A plain lookup adds nothing, so modifying an unregistered object ends in OSError, where
    // unregister gives KeyError.
    qn_map_elem_t *elem = qn_map_lookup(registered_map(self_in), obj, QN_MAP_LOOKUP);
    if (elem == nullptr) {
        qn_raise_OSError(QN_ENOENT);
    }
    // Rebuilds the argument layout of register, mask at index 2, so both calls reduce the mask in
    // the same way.
    const qn_obj_t args[3] = {self_in, obj, mask};
    elem->value = event_mask_arg(3, args, 2);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(poll_modify_obj, poll_modify);

// The events of one object: those asked for that are ready, and always errors and hang-ups.
static qn_uint_t poll_one(qn_obj_t obj, qn_uint_t mask) {
    const qn_stream_p_t *s = qn_get_stream(obj);
    int err = 0;
    qn_uint_t ready = s->ioctl(obj, QN_STREAM_POLL, mask, &err);
    // The error value has to be caught before the masking below, which would take it for a set of
    // event bits. The code left in err is dropped; the caller sees only POLL_ERR.
    if (ready == QN_STREAM_ERROR) {
        return POLL_ERR;
    }
    // With mask 0x0001 and ready 0x0015, the filter is 0x0019 and the result 0x0011: writable was
    // not asked for, the hang-up is reported anyway. A mask of 0 therefore still lets errors and
    // hang-ups through.
    return ready & (mask | POLL_ERR | POLL_HUP);
}

// Polls every registered object until one is ready or timeout_ms (negative: no limit) has passed,
// then returns the list of (object, events); with one_shot the reported objects' masks are cleared.
static qn_obj_t poll_wait(qn_obj_t self_in, qn_int_t timeout_ms, bool one_shot) {
    qn_map_t *map = registered_map(self_in);
    uint64_t start = supervisor_ticks_ms64();
    qn_obj_t result = qn_obj_new_list(0, nullptr);
    for (;;) {
        // Table size and slots are read afresh on each sweep, since callbacks run between sweeps.
        // Empty slots have no key to poll.
        for (size_t i = 0; i < map->alloc; i++) {
            if (!qn_map_slot_is_filled(map, i)) {
                continue;
            }
            qn_map_elem_t *elem = &map->table[i];
            qn_uint_t events = poll_one(elem->key, (qn_uint_t)QN_OBJ_SMALL_INT_VALUE(elem->value));
            if (events == 0) {
                continue;
            }
            qn_obj_t pair[2] = {elem->key, QN_OBJ_NEW_SMALL_INT(events)};
            qn_obj_list_append(result, qn_obj_new_tuple(2, pair));
            if (one_shot) {
                // Only the value changes and the key stays, so the walk over the table is
                // undisturbed and modify() still finds the object.
                elem->value = QN_OBJ_NEW_SMALL_INT(0);
            }
        }
        // Tested after a whole sweep, so a timeout of 0 still polls everything once and all
        // objects ready in that sweep are reported together. When time runs out the list is empty.
        if (((qn_obj_list_t *)QN_OBJ_TO_PTR(result))->len > 0 || timeout_ms == 0 ||
            (timeout_ms > 0 && supervisor_ticks_ms64() - start >= (uint64_t)timeout_ms)) {
            return result;
        }
        qn_hal_delay_ms(1);
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);  // Ctrl-C ends the wait
    }
}

// A timeout in milliseconds from a float: NaN is refused, a negative or infinite one is no limit, and a
// longer one than the wait can count is the longest it can.
static qn_int_t float_timeout_ms(qn_float_t ms) {
    if (isnan(ms)) {
        qn_raise_ValueError(QN_ERROR_TEXT("Invalid value NaN (not a number)"));
    }
    if (ms < 0 || isinf(ms)) {
        return -1;
    }
    return ms > (qn_float_t)QN_SMALL_INT_MAX ? QN_SMALL_INT_MAX : (qn_int_t)ms;
}

static qn_int_t timeout_arg(size_t n_args, const qn_obj_t *args, size_t i) {
    if (n_args <= i || args[i] == qn_const_none) {
        return -1;
    }
    if (qn_obj_is_float(args[i])) {
        return float_timeout_ms(qn_obj_float_get(args[i]));
    }
    qn_int_t ms = qn_obj_get_int(args[i]);
    return ms < 0 ? -1 : ms;
}

static qn_obj_t poll_poll(size_t n_args, const qn_obj_t *args) {
    return poll_wait(args[0], timeout_arg(n_args, args, 1), false);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_poll_obj, 1, 2, poll_poll);

// ipoll([timeout[, flags]]): the same events as an iterator; flags bit 0 disarms what it reports
// until modify() arms it again.
static qn_obj_t poll_ipoll(size_t n_args, const qn_obj_t *args) {
    qn_int_t flags = n_args > 2 ? qn_obj_get_int(args[2]) : 0;
    // The wait is over and the list complete before the iterator exists, so one-shot clears the
    // mask of every reported object, even those the caller never reaches.
    return qn_getiter(poll_wait(args[0], timeout_arg(n_args, args, 1), (flags & IPOLL_ONE_SHOT) != 0), nullptr);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(poll_ipoll_obj, 1, 3, poll_ipoll);

static const qn_rom_map_elem_t poll_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_register), QN_ROM_PTR(&poll_register_obj)},
    {QN_ROM_QSTR(QN_QSTR_unregister), QN_ROM_PTR(&poll_unregister_obj)},
    {QN_ROM_QSTR(QN_QSTR_modify), QN_ROM_PTR(&poll_modify_obj)},
    {QN_ROM_QSTR(QN_QSTR_poll), QN_ROM_PTR(&poll_poll_obj)},
    {QN_ROM_QSTR(QN_QSTR_ipoll), QN_ROM_PTR(&poll_ipoll_obj)},
};
static QN_DEFINE_CONST_DICT(poll_locals_dict, poll_locals_table);

QN_DEFINE_CONST_OBJ_TYPE_STATIC(select_type_poll, QN_QSTR_poll, QN_TYPE_FLAG_NONE, locals_dict, &poll_locals_dict);

static qn_obj_t select_poll(void) {
    // The dict comes first, so that if creating it raises, no poll object is left with its field
    // unset.
    qn_obj_t registered = qn_obj_new_dict(0);
    select_poll_obj_t *self = qn_obj_malloc(select_poll_obj_t, &select_type_poll);
    self->registered = registered;
    return QN_OBJ_FROM_PTR(self);
}
static QN_DEFINE_CONST_FUN_OBJ_0(select_poll_obj, select_poll);

// select(rlist, wlist, xlist[, timeout]): one poll over the three lists, timeout in seconds (None or
// absent: no limit); the ready objects in the order given. Errors and hang-ups count as readable and
// writable, and are the exceptional condition.
static const qn_uint_t select_wanted[3] = {POLL_IN | POLL_ERR | POLL_HUP, POLL_OUT | POLL_ERR | POLL_HUP, POLL_ERR | POLL_HUP};

static qn_int_t select_timeout_ms(size_t n_args, const qn_obj_t *args) {
    if (n_args < 4 || args[3] == qn_const_none) {
        return -1;
    }
    qn_float_t seconds = qn_obj_get_float(args[3]);
    if (seconds < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("timeout must be non-negative"));
    }
    return float_timeout_ms(seconds * 1000);
}

static qn_obj_t select_select(size_t n_args, const qn_obj_t *args) {
    qn_int_t timeout_ms = select_timeout_ms(n_args, args);
    qn_obj_t poller = select_poll();
    qn_map_t *map = registered_map(poller);
    // The third list asks for nothing, since poll_one reports errors and hang-ups whatever the
    // mask.
    static const qn_uint_t asked[3] = {POLL_IN, POLL_OUT, 0};
    for (size_t l = 0; l < 3; l++) {
        qn_obj_iter_buf_t iter_buf;
        qn_obj_t iter = qn_getiter(args[l], &iter_buf);
        qn_obj_t obj;
        while ((obj = qn_iternext(iter)) != QN_OBJ_NULL) {
            qn_get_stream_raise(obj, QN_STREAM_OP_IOCTL);
            qn_map_elem_t *elem = qn_map_lookup(map, obj, QN_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            // A null value marks an entry the lookup has just added. An object in several lists is
            // polled once with the union of its masks: in the first two, 0 becomes 0x0001, then
            // 0x0005.
            qn_uint_t mask = elem->value == QN_OBJ_NULL ? 0 : (qn_uint_t)QN_OBJ_SMALL_INT_VALUE(elem->value);
            elem->value = QN_OBJ_NEW_SMALL_INT(mask | asked[l]);
        }
    }
    qn_obj_list_t *ready = (qn_obj_list_t *)QN_OBJ_TO_PTR(poll_wait(poller, timeout_ms, false));
    // The events found, by object, in the registration map.
    for (size_t i = 0; i < map->alloc; i++) {
        if (qn_map_slot_is_filled(map, i)) {
            // Without this reset, an object that is not ready would keep its asked mask, and a
            // leftover 0x0001 would read as readable below.
            map->table[i].value = QN_OBJ_NEW_SMALL_INT(0);
        }
    }
    for (size_t i = 0; i < ready->len; i++) {
        qn_obj_t *pair = ((qn_obj_tuple_t *)QN_OBJ_TO_PTR(ready->items[i]))->items;
        qn_map_lookup(map, pair[0], QN_MAP_LOOKUP)->value = pair[1];
    }
    qn_obj_t lists[3];
    for (size_t l = 0; l < 3; l++) {
        lists[l] = qn_obj_new_list(0, nullptr);
        qn_obj_iter_buf_t iter_buf;
        qn_obj_t iter = qn_getiter(args[l], &iter_buf);
        qn_obj_t obj;
        while ((obj = qn_iternext(iter)) != QN_OBJ_NULL) {
            qn_uint_t events = (qn_uint_t)QN_OBJ_SMALL_INT_VALUE(qn_map_lookup(map, obj, QN_MAP_LOOKUP)->value);
            // Events of 0x0004 put an object only in the second list, while 0x0010 puts it in each
            // list that named it.
            if (events & select_wanted[l]) {
                qn_obj_list_append(lists[l], obj);
            }
        }
    }
    return qn_obj_new_tuple(3, lists);
}
// The minimum of three arguments guarantees the lists, so only the timeout needs a presence test.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(select_select_obj, 3, 4, select_select);

static const qn_rom_map_elem_t select_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_select)},
    {QN_ROM_QSTR(QN_QSTR_poll), QN_ROM_PTR(&select_poll_obj)},
    {QN_ROM_QSTR(QN_QSTR_select), QN_ROM_PTR(&select_select_obj)},
    {QN_ROM_QSTR(QN_QSTR_POLLIN), QN_ROM_INT(POLL_IN)},
    {QN_ROM_QSTR(QN_QSTR_POLLOUT), QN_ROM_INT(POLL_OUT)},
    {QN_ROM_QSTR(QN_QSTR_POLLERR), QN_ROM_INT(POLL_ERR)},
    {QN_ROM_QSTR(QN_QSTR_POLLHUP), QN_ROM_INT(POLL_HUP)},
};
QN_DEFINE_MODULE(qn_module_select, select_module_globals_table);
