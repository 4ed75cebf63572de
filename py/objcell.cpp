// Cells: the box that holds one variable captured by an inner function. Relies on py/objfun.h.
#include "py/objfun.h"

qn_obj_t qn_obj_new_cell(qn_obj_t obj) {
    qn_obj_cell_t *o = qn_obj_malloc(qn_obj_cell_t, &qn_type_cell);
    o->obj = obj;
    return QN_OBJ_FROM_PTR(o);
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_cell, QN_QSTR_cell, QN_TYPE_FLAG_NONE);
