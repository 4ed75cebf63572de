// array.array: a growable array of one machine number type, and the item codec by type code that
// memoryview shares (b B h H i I l L q Q f d). Relies on py/obj.h.
#pragma once
#include "py/obj.h"

typedef struct _qn_obj_array_t {
    qn_obj_base_t base;
    char typecode;
    uint8_t itemsize;
    size_t len;    // items
    size_t alloc;  // items the storage has room for
    byte *items;   // unscanned block: numbers only
} qn_obj_array_t;

extern const qn_obj_type_t qn_type_array;
extern const qn_obj_module_t qn_module_array;

// Bytes per item of a type code ('B' for plain bytes), 0 for a code that is not one.
size_t qn_array_itemsize(int typecode);
// Item index of an array of that type code at p, as a Python number.
qn_obj_t qn_array_get_item(int typecode, const void *p, size_t index);
// Stores a Python number as item index; raises TypeError when it is not a number of the right kind, and
// OverflowError (ValueError for a memoryview's store, as_view) when it is out of the item's range.
void qn_array_set_item(int typecode, void *p, size_t index, qn_obj_t value, bool as_view = false);
