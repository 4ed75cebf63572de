// The module registry: the modules built into the firmware, in two tables (those a file on sys.path cannot
// replace, and the extensible ones a file may replace). Above all modules, so that any layer's module can
// be listed; the core reaches the tables through py/objmodule.h. Each module defines its object with
// QN_DEFINE_MODULE in its own file.
#include "py/objmodule.h"

// Pairs an interned name with the address of a statically defined module object, row by row, and
// wraps each of the two row arrays in a constant map for the interpreter core. Nothing here runs:
// the tables are constant data, and the linker fills in the addresses, so a row whose module is
// not linked into the firmware fails the build instead of an import on the board. The declarations
// below exist only so that the rows can take those addresses. A new module needs a declaration
// here and a row in one of the tables.
extern const qn_obj_module_t qn_module_board;
extern const qn_obj_module_t qn_module_busdisplay;
extern const qn_obj_module_t qn_module_displayio;
extern const qn_obj_module_t qn_module_fourwire;
extern const qn_obj_module_t qn_module_i2cdisplaybus;
extern const qn_obj_module_t qn_module_tilepalettemapper;
extern const qn_obj_module_t qn_module_busio;
extern const qn_obj_module_t qn_module_digitalio;
extern const qn_obj_module_t qn_module_gc;
extern const qn_obj_module_t qn_module_halvern_bus_device;
// The two device submodules are module objects of their own, with their own rows beside the
// parent's; their keys spell the dot of the Python name as _dot_, since an identifier cannot hold
// one.
extern const qn_obj_module_t qn_module_halvern_bus_device_i2c_device;
extern const qn_obj_module_t qn_module_halvern_bus_device_spi_device;
extern const qn_obj_module_t qn_module_getpass;
extern const qn_obj_module_t qn_module_ipaddress;
extern const qn_obj_module_t qn_module_math;
extern const qn_obj_module_t qn_module_microcontroller;
extern const qn_obj_module_t qn_module_nvm;
// The order of these declarations carries no meaning, unlike that of the rows: nvm is declared
// before quenlo here but follows it in the table.
extern const qn_obj_module_t qn_module_quenlo;
extern const qn_obj_module_t qn_module_os;
extern const qn_obj_module_t qn_module_random;
extern const qn_obj_module_t qn_module_rotaryio;
extern const qn_obj_module_t qn_module_socketpool;
extern const qn_obj_module_t qn_module_ssl;
extern const qn_obj_module_t qn_module_storage;
extern const qn_obj_module_t qn_module_struct;
extern const qn_obj_module_t qn_module_supervisor;
extern const qn_obj_module_t qn_module_time;
extern const qn_obj_module_t qn_module_usb_cdc;
extern const qn_obj_module_t qn_module_usb_hid;
extern const qn_obj_module_t qn_module_traceback;
extern const qn_obj_module_t qn_module_warnings;
extern const qn_obj_module_t qn_module_wifi;
// The module's name is appended unchanged to the prefix, so a leading underscore doubles up:
// _asyncio gives qn_module__asyncio and QN_QSTR__asyncio, and __future__ gives three underscores
// in a row.
extern const qn_obj_module_t qn_module__asyncio;
// From here to select, the declarations serve the extensible table; those above serve the fixed
// one. The core's own four modules are not declared here, so their declarations have to come from
// py/objmodule.h.
extern const qn_obj_module_t qn_module_array;
extern const qn_obj_module_t qn_module_binascii;
extern const qn_obj_module_t qn_module_collections;
extern const qn_obj_module_t qn_module_errno;
extern const qn_obj_module_t qn_module_io;
extern const qn_obj_module_t qn_module_json;
extern const qn_obj_module_t qn_module_re;
extern const qn_obj_module_t qn_module_select;

// Only modules that exist in this firmware are listed; the order is the product's table order
// (help("modules") sorts its own copy); builtins, sys, __future__ and __main__ are the core's own.
static const qn_rom_map_elem_t builtin_module_table[] = {
    {QN_ROM_QSTR(QN_QSTR_halvern_bus_device), QN_ROM_PTR(&qn_module_halvern_bus_device)},
    {QN_ROM_QSTR(QN_QSTR_halvern_bus_device_dot_i2c_device), QN_ROM_PTR(&qn_module_halvern_bus_device_i2c_device)},
    {QN_ROM_QSTR(QN_QSTR_halvern_bus_device_dot_spi_device), QN_ROM_PTR(&qn_module_halvern_bus_device_spi_device)},
    {QN_ROM_QSTR(QN_QSTR_board), QN_ROM_PTR(&qn_module_board)},
    {QN_ROM_QSTR(QN_QSTR_builtins), QN_ROM_PTR(&qn_module_builtins)},
    {QN_ROM_QSTR(QN_QSTR_busdisplay), QN_ROM_PTR(&qn_module_busdisplay)},
    {QN_ROM_QSTR(QN_QSTR_busio), QN_ROM_PTR(&qn_module_busio)},
    {QN_ROM_QSTR(QN_QSTR_digitalio), QN_ROM_PTR(&qn_module_digitalio)},
    {QN_ROM_QSTR(QN_QSTR_displayio), QN_ROM_PTR(&qn_module_displayio)},
    {QN_ROM_QSTR(QN_QSTR_fourwire), QN_ROM_PTR(&qn_module_fourwire)},
    {QN_ROM_QSTR(QN_QSTR_gc), QN_ROM_PTR(&qn_module_gc)},
    {QN_ROM_QSTR(QN_QSTR_getpass), QN_ROM_PTR(&qn_module_getpass)},
    {QN_ROM_QSTR(QN_QSTR_i2cdisplaybus), QN_ROM_PTR(&qn_module_i2cdisplaybus)},
    {QN_ROM_QSTR(QN_QSTR_ipaddress), QN_ROM_PTR(&qn_module_ipaddress)},
    {QN_ROM_QSTR(QN_QSTR_math), QN_ROM_PTR(&qn_module_math)},
    {QN_ROM_QSTR(QN_QSTR_microcontroller), QN_ROM_PTR(&qn_module_microcontroller)},
    {QN_ROM_QSTR(QN_QSTR_quenlo), QN_ROM_PTR(&qn_module_quenlo)},
    {QN_ROM_QSTR(QN_QSTR_nvm), QN_ROM_PTR(&qn_module_nvm)},
    {QN_ROM_QSTR(QN_QSTR_os), QN_ROM_PTR(&qn_module_os)},
    {QN_ROM_QSTR(QN_QSTR_random), QN_ROM_PTR(&qn_module_random)},
    {QN_ROM_QSTR(QN_QSTR_rotaryio), QN_ROM_PTR(&qn_module_rotaryio)},
    {QN_ROM_QSTR(QN_QSTR_socketpool), QN_ROM_PTR(&qn_module_socketpool)},
    {QN_ROM_QSTR(QN_QSTR_ssl), QN_ROM_PTR(&qn_module_ssl)},
    {QN_ROM_QSTR(QN_QSTR_storage), QN_ROM_PTR(&qn_module_storage)},
    {QN_ROM_QSTR(QN_QSTR_struct), QN_ROM_PTR(&qn_module_struct)},
    {QN_ROM_QSTR(QN_QSTR_supervisor), QN_ROM_PTR(&qn_module_supervisor)},
    {QN_ROM_QSTR(QN_QSTR_sys), QN_ROM_PTR(&qn_module_sys)},
    {QN_ROM_QSTR(QN_QSTR_tilepalettemapper), QN_ROM_PTR(&qn_module_tilepalettemapper)},
    {QN_ROM_QSTR(QN_QSTR_time), QN_ROM_PTR(&qn_module_time)},
    {QN_ROM_QSTR(QN_QSTR_traceback), QN_ROM_PTR(&qn_module_traceback)},
    {QN_ROM_QSTR(QN_QSTR_usb_cdc), QN_ROM_PTR(&qn_module_usb_cdc)},
    {QN_ROM_QSTR(QN_QSTR_usb_hid), QN_ROM_PTR(&qn_module_usb_hid)},
    {QN_ROM_QSTR(QN_QSTR_warnings), QN_ROM_PTR(&qn_module_warnings)},
    {QN_ROM_QSTR(QN_QSTR_wifi), QN_ROM_PTR(&qn_module_wifi)},
    {QN_ROM_QSTR(QN_QSTR__asyncio), QN_ROM_PTR(&qn_module__asyncio)},
    {QN_ROM_QSTR(QN_QSTR___future__), QN_ROM_PTR(&qn_module___future__)},
    {QN_ROM_QSTR(QN_QSTR___main__), QN_ROM_PTR(&qn_module___main__)},
};
// The row array is static, so other files can reach it only through this map. No name has a row in
// both tables; keep it so when making a module replaceable, by moving its row to the extensible
// table, not copying it.
QN_DEFINE_CONST_MAP(qn_builtin_module_map, builtin_module_table);

// Modules a file on sys.path may replace, in their fixed order.
static const qn_rom_map_elem_t builtin_extensible_module_table[] = {
    {QN_ROM_QSTR(QN_QSTR_array), QN_ROM_PTR(&qn_module_array)},
    {QN_ROM_QSTR(QN_QSTR_binascii), QN_ROM_PTR(&qn_module_binascii)},
    {QN_ROM_QSTR(QN_QSTR_collections), QN_ROM_PTR(&qn_module_collections)},
    {QN_ROM_QSTR(QN_QSTR_errno), QN_ROM_PTR(&qn_module_errno)},
    {QN_ROM_QSTR(QN_QSTR_io), QN_ROM_PTR(&qn_module_io)},
    {QN_ROM_QSTR(QN_QSTR_json), QN_ROM_PTR(&qn_module_json)},
    {QN_ROM_QSTR(QN_QSTR_re), QN_ROM_PTR(&qn_module_re)},
    {QN_ROM_QSTR(QN_QSTR_select), QN_ROM_PTR(&qn_module_select)},
};
// A second map, not a flag on the rows, marks these modules as replaceable: which table holds a
// row is all that this file records about it.
QN_DEFINE_CONST_MAP(qn_builtin_extensible_module_map, builtin_extensible_module_table);
