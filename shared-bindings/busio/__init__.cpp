// The busio module: the serial buses as classes.
#include "py/objmodule.h"
#include "shared-bindings/busio/UART.h"

static const qn_rom_map_elem_t busio_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_busio)},
    {QN_ROM_QSTR(QN_QSTR_UART), QN_ROM_PTR(&busio_uart_type)},
};
QN_DEFINE_MODULE(qn_module_busio, busio_module_globals_table);
