// Stand-ins for the big-integer and complex constructors of the number parser until those types are
// built; each type's own source replaces its function here. Relies on py/objexcept.h.
#include "py/objexcept.h"
#include "py/parsenum.h"

qn_obj_t qn_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    qn_obj_int_overflow();
}

qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag) {
    qn_raise_NotImplementedError(QN_ERROR_TEXT("complex numbers not supported"));
}
