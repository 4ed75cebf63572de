// list: a growable array of words. Relies on py/obj.h, py/map.h (keyword maps) and py/runtime.h.
#pragma once
#include "py/obj.h"

qn_obj_t qn_obj_new_list(size_t n, const qn_obj_t *items);  // items null: n None-less (null) slots to fill
void qn_obj_list_init(qn_obj_list_t *o, size_t n);          // a list embedded in another record
void qn_obj_list_get(qn_obj_t self_in, size_t *len, qn_obj_t **items);
void qn_obj_list_set_len(qn_obj_t self_in, size_t len);     // shrinks only
void qn_obj_list_store(qn_obj_t self_in, qn_obj_t index, qn_obj_t value);

qn_obj_t qn_obj_list_append(qn_obj_t self_in, qn_obj_t arg);  // returns None
qn_obj_t qn_obj_list_extend(qn_obj_t self_in, qn_obj_t iterable);
void qn_obj_list_insert(qn_obj_t self_in, qn_int_t index, qn_obj_t value);  // index as list.insert takes it
// Removes and returns the item at index (already normalised); an empty list raises "pop from empty list".
qn_obj_t qn_obj_list_pop(qn_obj_t self_in, size_t index);
qn_obj_t qn_obj_list_remove(qn_obj_t self_in, qn_obj_t value);
// list.sort(self, *, key=None, reverse=False); also the engine of sorted().
qn_obj_t qn_obj_list_sort(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args);
