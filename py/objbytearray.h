// bytearray: a mutable, growable byte string with the read-write buffer protocol. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

typedef struct _qn_obj_bytearray_t {
    qn_obj_base_t base;
    size_t len;
    size_t alloc;
    byte *items;
} qn_obj_bytearray_t;

qn_obj_t qn_obj_new_bytearray(size_t len, const void *items);  // items null: zeroed
// A bytearray over a caller's buffer of len bytes, never reallocated; used for views of fixed memory.
qn_obj_t qn_obj_new_bytearray_by_ref(size_t len, void *items);
// Cuts a by-reference bytearray off its memory (it becomes an empty bytearray of its own), for when that
// memory may be freed while Python code still holds the object.
void qn_obj_bytearray_release_ref(qn_obj_t self_in);
