// set and frozenset over qn_set_t. Relies on py/map.h.
#pragma once
#include "py/map.h"
#include "py/obj.h"

// The base member stands first so that a pointer to the object also points at its header; sets and
// frozensets share this one layout.
typedef struct _qn_obj_set_t {
    qn_obj_base_t base;
    qn_set_t set;
} qn_obj_set_t;

qn_obj_t qn_obj_new_set(size_t n_args, const qn_obj_t *items);
void qn_obj_set_store(qn_obj_t self_in, qn_obj_t item);

static inline bool qn_obj_is_set_or_frozenset(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_set) || qn_obj_is_type(o, &qn_type_frozenset);
}
