// complex: a pair of single-precision floats on the heap. Relies on py/obj.h.
#pragma once
#include "py/obj.h"

typedef struct _qn_obj_complex_t {
    qn_obj_base_t base;
    qn_float_t real;
    qn_float_t imag;
} qn_obj_complex_t;

qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag);
void qn_obj_complex_get(qn_obj_t self_in, qn_float_t *real, qn_float_t *imag);
// The complex binary operator with the left operand given by its parts; null when rhs is not a number.
qn_obj_t qn_obj_complex_binary_op(qn_binary_op_t op, qn_float_t lhs_real, qn_float_t lhs_imag, qn_obj_t rhs_in);
