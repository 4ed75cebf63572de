// The None object's type: prints "None" ("null" in JSON form); hashes by identity.
// Relies on py/obj.h.
#include "py/obj.h"

static void none_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    qn_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_NoneType, QN_QSTR_NoneType, QN_TYPE_FLAG_JSON, print, none_print);
