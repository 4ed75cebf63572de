// The busio module: the serial bus classes, and the buffer slicing their transfers share.
#include "shared-bindings/busio/__init__.h"
#include "py/objarray.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"
#include "shared-bindings/util.h"

size_t busio_buffer_slice(qn_obj_t buffer, qn_uint_t flags, qn_int_t start, qn_int_t end, uint8_t **data) {
    qn_buffer_info_t info;
    qn_get_buffer_raise(buffer, &info, flags);
    size_t itemsize = qn_array_itemsize(info.typecode);
    size_t items = normalize_buffer_bounds(&start, end, info.len / itemsize);
    *data = (uint8_t *)info.buf + (size_t)start * itemsize;
    return items * itemsize;
}

void busio_check_deinited(bool deinited) {
    if (deinited) {
        raise_deinited_error();
    }
}

void busio_check_lock(bool has_lock) {
    if (!has_lock) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Function requires lock"));
    }
}

static const qn_rom_map_elem_t busio_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_busio)},
    {QN_ROM_QSTR(QN_QSTR_I2C), QN_ROM_PTR(&busio_i2c_type)},
    {QN_ROM_QSTR(QN_QSTR_SPI), QN_ROM_PTR(&busio_spi_type)},
    {QN_ROM_QSTR(QN_QSTR_UART), QN_ROM_PTR(&busio_uart_type)},
};
QN_DEFINE_MODULE(qn_module_busio, busio_module_globals_table);
