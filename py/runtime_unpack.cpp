// Unpacking a sequence or any iterable into value-stack slots: `a, b = x` and `a, *b, c = x`.
// Relies on py/runtime.h and the list of py/objlist.h.
#include <string.h>
#include "py/objlist.h"
#include "py/runtime.h"

QN_NORETURN static void too_short(size_t len) {
    qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("need more than %d values to unpack"), (int)len);
}

QN_NORETURN static void too_long(size_t num) {
    qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("too many values to unpack (expected %d)"), (int)num);
}

static bool is_tuple_or_list(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_tuple) || qn_obj_is_type(o, &qn_type_list);
}

void qn_unpack_sequence(qn_obj_t seq, size_t num, qn_obj_t *items) {
    if (is_tuple_or_list(seq)) {
        size_t len;
        qn_obj_t *seq_items;
        qn_obj_get_array(seq, &len, &seq_items);
        if (len < num) {
            too_short(len);
        }
        if (len > num) {
            too_long(num);
        }
        for (size_t i = 0; i < num; i++) {
            items[num - 1 - i] = seq_items[i];
        }
        return;
    }
    qn_obj_iter_buf_t iter_buf;
    qn_obj_t iter = qn_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num; i++) {
        qn_obj_t item = qn_iternext(iter);
        if (item == QN_OBJ_NULL) {
            too_short(i);
        }
        items[num - 1 - i] = item;
    }
    if (qn_iternext(iter) != QN_OBJ_NULL) {
        too_long(num);
    }
}

void qn_unpack_ex(qn_obj_t seq, size_t counts, qn_obj_t *items) {
    size_t n_before = counts & 0xff;
    size_t n_after = (counts >> 8) & 0xff;
    size_t n_fixed = n_before + n_after;
    size_t len;
    qn_obj_t *seq_items;
    qn_obj_t rest;
    if (is_tuple_or_list(seq)) {
        qn_obj_get_array(seq, &len, &seq_items);
        if (len < n_fixed) {
            too_short(len);
        }
        rest = qn_obj_new_list(len - n_fixed, seq_items + n_before);
    } else {
        // Everything goes into one list first; the leading and trailing items are then taken from it.
        rest = qn_obj_new_list(0, nullptr);
        qn_obj_iter_buf_t iter_buf;
        qn_obj_t iter = qn_getiter(seq, &iter_buf);
        qn_obj_t item;
        while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
            qn_obj_list_append(rest, item);
        }
        qn_obj_list_get(rest, &len, &seq_items);
        if (len < n_fixed) {
            too_short(len);
        }
    }
    // Slots from the top down: the leading items, the list, then the trailing items.
    for (size_t i = 0; i < n_before; i++) {
        items[n_fixed - i] = seq_items[i];
    }
    for (size_t j = 0; j < n_after; j++) {
        items[n_after - 1 - j] = seq_items[len - n_after + j];
    }
    if (!is_tuple_or_list(seq)) {
        // Drop the leading and trailing items from the collected list.
        qn_obj_t *list_items;
        size_t list_len;
        qn_obj_list_get(rest, &list_len, &list_items);
        memmove(list_items, list_items + n_before, (len - n_fixed) * sizeof(qn_obj_t));
        qn_obj_list_set_len(rest, len - n_fixed);
    }
    items[n_after] = rest;
}
