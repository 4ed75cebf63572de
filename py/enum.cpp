// Enum objects: lookup by value through the type's locals table, validation and the qualified print form.
#include "py/enum.h"
#include "py/argcheck.h"
#include "py/runtime.h"

qn_obj_t kv_enum_find(const qn_obj_type_t *type, int value) {
    const qn_obj_dict_t *locals = (const qn_obj_dict_t *)QN_OBJ_TYPE_GET_SLOT(type, locals_dict);
    const qn_map_t *map = &locals->map;
    for (size_t i = 0; i < map->alloc; i++) {
        qn_obj_t member = map->table[i].value;
        // The scan visits every allocated slot of the table, and a slot may hold something other
        // than a member, so both type tests must pass before the cast reads value.
        if (qn_obj_is_obj(member) && qn_obj_get_type(member) == type &&
            ((const kv_enum_obj_t *)QN_OBJ_TO_PTR(member))->value == value) {
            return member;
        }
    }
    return qn_const_none;
}

int kv_enum_value(const qn_obj_type_t *type, qn_obj_t obj, qstr arg_name) {
    // Must come before the cast below, which reads obj as an enum member without a check of its
    // own.
    qn_arg_validate_type(obj, type, arg_name);
    return ((const kv_enum_obj_t *)QN_OBJ_TO_PTR(obj))->value;
}

void kv_enum_obj_print_helper(qstr module, const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    const kv_enum_obj_t *member = (const kv_enum_obj_t *)QN_OBJ_TO_PTR(self);
    // The type name comes from the member itself, so one helper serves any enum type; kind is
    // ignored.
    qn_printf(print, "%q.%q.%q", module, (qstr)member->base.type->name, (qstr)member->name);
}
