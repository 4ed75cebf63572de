// Calls with *iterable and **mapping arguments: the argument array is assembled on the Python stack,
// expanding each marked value, then the function is called. Relies on py/runtime.h and py/pystack.h.
#include <string.h>
#include "py/map.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/runtime.h"

// The array under construction is the newest Python-stack block, so it can grow in place: anything a
// nested call allocates there is freed again before control returns to us.
typedef struct _arg_array_t {
    // Start of the newest Python-stack block; slots from 0 to len - 1 are filled, and alloc is its
    // capacity in objects, not bytes.
    qn_obj_t *items;
    size_t len;
    size_t alloc;
} arg_array_t;

// Makes room for extra more items, growing to double the capacity or to the exact need, whichever
// is larger. With alloc 3, len 3 and extra 1 it grows to 6; with alloc 1, len 1 and extra 5,
// doubling gives only 2, so it takes 6.
static void arg_array_reserve(arg_array_t *a, size_t extra) {
    if (a->len + extra <= a->alloc) {
        return;
    }
    size_t alloc = a->alloc * 2;
    if (alloc < a->len + extra) {
        alloc = a->len + extra;
    }
    // Nothing is copied: the items already stored stay in place while the block is released and
    // taken again, larger. No other Python-stack allocation may come between the two calls.
    qn_pystack_free(a->items);
    qn_obj_t *items = (qn_obj_t *)qn_pystack_alloc(alloc * sizeof(qn_obj_t));
    a->items = items;  // the same address: the block was the top one
    a->alloc = alloc;
}

static void arg_array_push(arg_array_t *a, qn_obj_t o) {
    arg_array_reserve(a, 1);
    a->items[a->len++] = o;
}

// Keys end up as qstrs, so a string of another form is interned first. Repeated keywords are not
// detected here; both pairs are appended.
static void push_kw(arg_array_t *a, qn_obj_t key, qn_obj_t value) {
    if (!qn_obj_is_qstr(key)) {
        if (!qn_obj_is_str(key)) {
            qn_raise_TypeError(QN_ERROR_TEXT("keywords must be strings"));
        }
        key = QN_OBJ_NEW_QSTR(qn_obj_str_get_qstr(key));
    }
    arg_array_reserve(a, 2);
    a->items[a->len++] = key;
    a->items[a->len++] = value;
}

static void expand_mapping(arg_array_t *a, qn_obj_t mapping) {
    if (qn_obj_is_type(mapping, &qn_type_dict)) {
        qn_map_t *map = qn_obj_dict_get_map(mapping);
        // The table has gaps, so the walk covers all allocated slots and skips the unfilled ones.
        for (size_t i = 0; i < map->alloc; i++) {
            if (qn_map_slot_is_filled(map, i)) {
                push_kw(a, map->table[i].key, map->table[i].value);
            }
        }
        return;
    }
    // Any other mapping: its keys(), each subscripted.
    qn_obj_t dest[2];
    qn_load_method(mapping, QN_QSTR_keys, dest);
    qn_obj_t keys = qn_call_method_n_kw(0, 0, dest);
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(keys, &iter_buf);
    qn_obj_t key;
    while ((key = qn_iternext(iter)) != QN_OBJ_NULL) {
        // The subscript may run Python code; it finishes before push_kw touches the array, so the
        // block is on top again if it has to grow.
        push_kw(a, key, qn_obj_subscr(mapping, key, QN_OBJ_SENTINEL));
    }
}

qn_obj_t qn_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const qn_obj_t *args) {
    // Both counts share one word, a byte each: 0x0102 means 2 positional arguments and 1 keyword
    // pair.
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    qn_obj_t fun = args[0];
    const qn_obj_t *pos = args + 1 + (have_self ? 1 : 0);
    const qn_obj_t *kw = pos + n_args;
    // The small integer after the last keyword pair is a bit mask: bit i set means pos[i] is to be
    // expanded.
    qn_uint_t star_map = (qn_uint_t)QN_OBJ_SMALL_INT_VALUE(kw[2 * n_kw]);

    arg_array_t a;
    // First estimate of the capacity. Tuples and lists add their length below; other iterables and
    // mappings have unknown sizes and rely on later growth.
    a.alloc = (have_self ? 1 : 0) + n_args + 2 * n_kw;
    for (size_t i = 0; i < n_args; i++) {
        if ((star_map >> i) & 1) {
            if (qn_obj_is_type(pos[i], &qn_type_tuple) || qn_obj_is_type(pos[i], &qn_type_list)) {
                size_t len;
                qn_obj_t *items;
                qn_obj_get_array(pos[i], &len, &items);
                a.alloc += len;
            }
        }
    }
    if (a.alloc == 0) {
        a.alloc = 1;
    }
    a.items = (qn_obj_t *)qn_pystack_alloc(a.alloc * sizeof(qn_obj_t));
    a.len = 0;
    if (have_self) {
        a.items[a.len++] = args[1];
    }
    for (size_t i = 0; i < n_args; i++) {
        if (!((star_map >> i) & 1)) {
            arg_array_push(&a, pos[i]);
        } else if (qn_obj_is_type(pos[i], &qn_type_tuple) || qn_obj_is_type(pos[i], &qn_type_list)) {
            size_t len;
            qn_obj_t *items;
            qn_obj_get_array(pos[i], &len, &items);
            // Still needed despite the estimate, because an earlier iterable may have used up the
            // slots counted for this one.
            arg_array_reserve(&a, len);
            memcpy(a.items + a.len, items, len * sizeof(qn_obj_t));
            a.len += len;
        } else {
            qn_obj_iter_buf_t iter_buf;
            qn_obj_t iter = qn_getiter(pos[i], &iter_buf);
            qn_obj_t item;
            while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
                arg_array_push(&a, item);
            }
        }
    }
    // Everything appended from here on is key and value pairs, so with 3 positional items and a
    // final len of 7 the call gets (7 - 3) / 2 = 2 keywords. A self argument counts as positional.
    size_t n_pos_total = a.len;
    for (size_t i = 0; i < n_kw; i++) {
        // A null key marks a **mapping argument, whose value is the mapping itself.
        if (kw[2 * i] == QN_OBJ_NULL) {
            expand_mapping(&a, kw[2 * i + 1]);
        } else {
            push_kw(&a, kw[2 * i], kw[2 * i + 1]);
        }
    }
    qn_obj_t result = qn_call_function_n_kw(fun, n_pos_total, (a.len - n_pos_total) / 2, a.items);
    qn_pystack_free(a.items);
    return result;
}
