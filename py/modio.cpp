// The `io` module: the in-memory streams and open (the built-in one). Relies on py/objstringio.h and
// the host's open() (py/qnhost.h).
#include "py/qnhost.h"
#include "py/objmodule.h"
#include "py/objstringio.h"

static const qn_rom_map_elem_t io_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_io)},
    {QN_ROM_QSTR(QN_QSTR_open), QN_ROM_PTR(&qn_vfs_open_obj)},
    {QN_ROM_QSTR(QN_QSTR_StringIO), QN_ROM_PTR(&qn_type_stringio)},
    {QN_ROM_QSTR(QN_QSTR_BytesIO), QN_ROM_PTR(&qn_type_bytesio)},
};
QN_DEFINE_MODULE(qn_module_io, io_module_globals_table);
