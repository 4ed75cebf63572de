// The `quenlo` module: const(), the identity function that marks a value the compiler may fold.
// Relies on the identity function object of py/obj.h and the module type of py/objmodule.h.
#include "py/objmodule.h"

static const qn_rom_map_elem_t quenlo_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_quenlo)},
    {QN_ROM_QSTR(QN_QSTR_const), QN_ROM_PTR(&qn_identity_obj)},
};
QN_DEFINE_MODULE(qn_module_quenlo, quenlo_module_globals_table);
