// What every hardware-owning object's binding shares: the deinitialised error and the context-manager exit
// that deinitialises.
#pragma once
#include "py/obj.h"

// ValueError "Object has been deinitialized and can no longer be used. Create a new object."
QN_NORETURN void raise_deinited_error(void);

// A property object over a getter (and a setter): name##_obj, for a class's locals table.
#define KV_READ_ONLY_PROPERTY(name, getter)                               \
    static QN_DEFINE_CONST_FUN_OBJ_1(name##_get_obj, getter);             \
    static const qn_obj_property_t name##_obj = {{&qn_type_property},     \
                                                 {QN_ROM_PTR(&name##_get_obj), QN_ROM_NONE, QN_ROM_NONE}}
#define KV_READ_WRITE_PROPERTY(name, getter, setter)                      \
    static QN_DEFINE_CONST_FUN_OBJ_1(name##_get_obj, getter);             \
    static QN_DEFINE_CONST_FUN_OBJ_2(name##_set_obj, setter);             \
    static const qn_obj_property_t name##_obj = {                         \
        {&qn_type_property}, {QN_ROM_PTR(&name##_get_obj), QN_ROM_PTR(&name##_set_obj), QN_ROM_NONE}}

// __exit__(self, *exc_info): calls self.deinit() and returns None, so a with block releases the hardware
// also when an exception leaves it.
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(default___exit___obj);

// Bounds of a slice of a buffer in items: a negative end counts from the end, an end past the length is
// the length, a negative start counts from the end and stops at 0. Returns the item count (0 when end is
// before start); *start is normalised in place.
size_t normalize_buffer_bounds(qn_int_t *start, qn_int_t end, size_t length);
