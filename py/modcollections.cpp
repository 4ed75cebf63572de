// The `collections` module: deque, namedtuple and OrderedDict. Relies on py/modcollections.h.
#include "py/modcollections.h"

// Builds the constant globals table of the `collections` module and wraps it in a module object,
// so attribute lookups land on the shared type and function objects.
static const qn_rom_map_elem_t collections_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_collections)},
    {QN_ROM_QSTR(QN_QSTR_deque), QN_ROM_PTR(&qn_type_deque)},
    {QN_ROM_QSTR(QN_QSTR_namedtuple), QN_ROM_PTR(&qn_collections_namedtuple_obj)},
    {QN_ROM_QSTR(QN_QSTR_OrderedDict), QN_ROM_PTR(&qn_type_ordereddict)},
};
static QN_DEFINE_CONST_DICT(collections_module_globals, collections_module_globals_table);

// A const object has internal linkage in C++ unless declared extern first.
extern const qn_obj_module_t qn_module_collections;
const qn_obj_module_t qn_module_collections = {{&qn_type_module}, (qn_obj_dict_t *)&collections_module_globals};
