// Ellipsis and NotImplemented: constant objects that print their name.
// Relies on py/obj.h.
#include "py/obj.h"

static void singleton_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind) {
    const qn_obj_singleton_t *self = (const qn_obj_singleton_t *)QN_OBJ_TO_PTR(self_in);
    qn_printf(print, "%q", self->name);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_singleton, QN_QSTR_, QN_TYPE_FLAG_NONE, print, singleton_print);

const qn_obj_singleton_t qn_const_ellipsis_obj = {{&qn_type_singleton}, QN_QSTR_Ellipsis};
const qn_obj_singleton_t qn_const_notimplemented_obj = {{&qn_type_singleton}, QN_QSTR_NotImplemented};
