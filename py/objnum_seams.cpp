// Weak stand-ins for the big-integer and complex constructors until those types exist; a type's own source
// (or a test) provides the real one and its owner deletes the stand-in. Relies on py/objexcept.h.
#include "py/objexcept.h"
#include "py/parsenum.h"

__attribute__((weak)) qn_obj_t qn_obj_new_int_from_str_len(const char **str, size_t len, bool neg,
                                                            unsigned int base) {
    qn_obj_int_overflow();
}

__attribute__((weak)) qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag) {
    qn_raise_NotImplementedError(QN_ERROR_TEXT("complex numbers not supported"));
}
