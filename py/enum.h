// Enum objects: named constant members of a native class (value and name), found by value and printed
// module-qualified (microcontroller.ResetReason.POWER_ON).
#pragma once
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
    int16_t value;
    uint16_t name;  // qstr
} kv_enum_obj_t;

// Defines a constant member of an enum type.
#define KV_ENUM_MEMBER(type, value, name) {{&(type)}, (int16_t)(value), (uint16_t)(name)}

// The first member of type (in its locals table's order) with this value; None when there is none.
qn_obj_t kv_enum_find(const qn_obj_type_t *type, int value);
// obj's value; TypeError unless obj is exactly of type.
int kv_enum_value(const qn_obj_type_t *type, qn_obj_t obj, qstr arg_name);
// Prints "module.Type.MEMBER".
void kv_enum_obj_print_helper(qstr module, const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind);
