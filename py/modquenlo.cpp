// The `quenlo` module: const(), the identity function that marks a value the compiler may fold.
// Relies on the identity function object of py/obj.h and the module type of py/objmodule.h.
#include "py/objmodule.h"

static const qn_rom_map_elem_t quenlo_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_quenlo)},
    {QN_ROM_QSTR(QN_QSTR_const), QN_ROM_PTR(&qn_identity_obj)},
};
static QN_DEFINE_CONST_DICT(quenlo_module_globals, quenlo_module_globals_table);

const qn_obj_module_t qn_module_quenlo = {{&qn_type_module}, (qn_obj_dict_t *)&quenlo_module_globals};
