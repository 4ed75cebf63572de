// Weak stand-in for the complex constructor until the complex type exists; its source provides the real
// one and deletes this. Relies on py/objexcept.h.
#include "py/objexcept.h"
#include "py/parsenum.h"

__attribute__((weak)) qn_obj_t qn_obj_new_complex(qn_float_t real, qn_float_t imag) {
    qn_raise_NotImplementedError(QN_ERROR_TEXT("complex numbers not supported"));
}
