// The halvern_bus_device package: its i2c_device and spi_device submodules, each holding its class.
#include "py/objmodule.h"
#include "shared-bindings/halvern_bus_device/I2CDevice.h"
#include "shared-bindings/halvern_bus_device/SPIDevice.h"

static const qn_rom_map_elem_t i2c_device_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_i2c_device)},
    {QN_ROM_QSTR(QN_QSTR_I2CDevice), QN_ROM_PTR(&halvern_bus_device_i2cdevice_type)},
};
QN_DEFINE_MODULE(halvern_bus_device_i2c_device_module, i2c_device_globals_table);

static const qn_rom_map_elem_t spi_device_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_spi_device)},
    {QN_ROM_QSTR(QN_QSTR_SPIDevice), QN_ROM_PTR(&halvern_bus_device_spidevice_type)},
};
QN_DEFINE_MODULE(halvern_bus_device_spi_device_module, spi_device_globals_table);

static const qn_rom_map_elem_t halvern_bus_device_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_halvern_bus_device)},
    {QN_ROM_QSTR(QN_QSTR_i2c_device), QN_ROM_PTR(&halvern_bus_device_i2c_device_module)},
    {QN_ROM_QSTR(QN_QSTR_spi_device), QN_ROM_PTR(&halvern_bus_device_spi_device_module)},
};
QN_DEFINE_MODULE(qn_module_halvern_bus_device, halvern_bus_device_module_globals_table);
