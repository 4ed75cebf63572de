// Weak stand-ins for import, super() lookup and the module type; whoever lands the real one deletes its
// stand-in (a weak member here can keep the real one out of the link). Relies on py/runtime.h.
#include "py/runtime.h"

__attribute__((weak)) qn_obj_t qn_import_name(qstr name, qn_obj_t fromlist, qn_obj_t level) {
    qn_raise_msg_varg(&qn_type_ImportError, QN_ERROR_TEXT("no module named '%q'"), name);
}

__attribute__((weak)) qn_obj_t qn_import_from(qn_obj_t module, qstr name) {
    qn_raise_msg_varg(&qn_type_ImportError, QN_ERROR_TEXT("can't import name %q"), name);
}

__attribute__((weak)) void qn_import_all(qn_obj_t module) {
    qn_raise_msg(&qn_type_ImportError, nullptr);
}

__attribute__((weak)) void qn_load_super_method(qstr attr, qn_obj_t *dest) {
    qn_raise_msg(&qn_type_NotImplementedError, nullptr);
}

// The type of module objects (the module system defines the real one, with its attribute handler).
extern const qn_obj_type_n_t<0> qn_type_module_stand_in __asm__("qn_type_module") __attribute__((weak));
const qn_obj_type_n_t<0> qn_type_module_stand_in = QN_TS_INIT(QN_QSTR_module, QN_TYPE_FLAG_NONE);
