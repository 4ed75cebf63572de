// The `collections` module: deque, namedtuple and OrderedDict. Relies on py/modcollections.h.
#include "py/modcollections.h"
#include "py/objmodule.h"

// Maps each public name to a constant object, the two types and the namedtuple factory, in a
// read-only table from which the module object is then defined.
static const qn_rom_map_elem_t collections_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_collections)},
    {QN_ROM_QSTR(QN_QSTR_deque), QN_ROM_PTR(&qn_type_deque)},
    {QN_ROM_QSTR(QN_QSTR_namedtuple), QN_ROM_PTR(&qn_collections_namedtuple_obj)},
    {QN_ROM_QSTR(QN_QSTR_OrderedDict), QN_ROM_PTR(&qn_type_ordereddict)},
};
QN_DEFINE_MODULE(qn_module_collections, collections_module_globals_table);
