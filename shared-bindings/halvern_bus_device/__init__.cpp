// The halvern_bus_device package: its i2c_device and spi_device submodules, each holding its class and
// also in the built-in table under its dotted name.
#include "py/objmodule.h"
#include "shared-bindings/halvern_bus_device/I2CDevice.h"
#include "shared-bindings/halvern_bus_device/SPIDevice.h"

// Builds a package from constant tables: two submodules, each exposing one device class, and a
// parent that refers to both. The submodules are defined first because the parent's table takes
// their addresses. Each submodule's __name__ is the full dotted name, while the parent lists it
// under its short name.
static const qn_rom_map_elem_t i2c_device_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_halvern_bus_device_dot_i2c_device)},
    {QN_ROM_QSTR(QN_QSTR_I2CDevice), QN_ROM_PTR(&halvern_bus_device_i2cdevice_type)},
};
QN_DEFINE_MODULE(qn_module_halvern_bus_device_i2c_device, i2c_device_globals_table);

static const qn_rom_map_elem_t spi_device_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_halvern_bus_device_dot_spi_device)},
    {QN_ROM_QSTR(QN_QSTR_SPIDevice), QN_ROM_PTR(&halvern_bus_device_spidevice_type)},
};
QN_DEFINE_MODULE(qn_module_halvern_bus_device_spi_device, spi_device_globals_table);

// These keys make the submodules reachable as attributes of the package, for example
// halvern_bus_device.i2c_device.I2CDevice.
static const qn_rom_map_elem_t halvern_bus_device_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_halvern_bus_device)},
    {QN_ROM_QSTR(QN_QSTR_i2c_device), QN_ROM_PTR(&qn_module_halvern_bus_device_i2c_device)},
    {QN_ROM_QSTR(QN_QSTR_spi_device), QN_ROM_PTR(&qn_module_halvern_bus_device_spi_device)},
};
QN_DEFINE_MODULE(qn_module_halvern_bus_device, halvern_bus_device_module_globals_table);
