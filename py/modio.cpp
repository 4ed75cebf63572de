// The `io` module: the in-memory streams and open (the built-in one). Relies on py/objstringio.h and
// extmod/vfs.h.
#include "extmod/vfs.h"
#include "py/objmodule.h"
#include "py/objstringio.h"

static const qn_rom_map_elem_t io_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_io)},
    {QN_ROM_QSTR(QN_QSTR_open), QN_ROM_PTR(&qn_vfs_open_obj)},
    {QN_ROM_QSTR(QN_QSTR_StringIO), QN_ROM_PTR(&qn_type_stringio)},
    {QN_ROM_QSTR(QN_QSTR_BytesIO), QN_ROM_PTR(&qn_type_bytesio)},
};
static QN_DEFINE_CONST_DICT(io_module_globals, io_module_globals_table);

const qn_obj_module_t qn_module_io = {{&qn_type_module}, (qn_obj_dict_t *)&io_module_globals};
