// The complex constructor, alone in its file so that a test program may link its own in its place (the
// number parser's tests record what they are handed). Relies on py/objcomplex.h.
#include "py/objcomplex.h"

qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag) {
    qn_obj_complex_t *o = qn_obj_malloc(qn_obj_complex_t, &qn_type_complex);
    o->real = real;
    o->imag = imag;
    return QN_OBJ_FROM_PTR(o);
}
