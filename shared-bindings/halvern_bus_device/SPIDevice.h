// halvern_bus_device.SPIDevice: one device on an SPI bus, locked, configured and selected around a with
// block.
#pragma once
#include "shared-module/halvern_bus_device/SPIDevice.h"

extern const qn_obj_type_t halvern_bus_device_spidevice_type;

// Drives a given chip select as a push-pull output at its inactive level.
void common_hal_halvern_bus_device_spidevice_construct(halvern_bus_device_spidevice_obj_t *self, qn_obj_t spi,
                                                       digitalio_digitalinout_obj_t *cs, bool cs_active_value,
                                                       uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                                       uint32_t extra_clocks);
// Locks, configures and selects; returns the bus.
qn_obj_t common_hal_halvern_bus_device_spidevice_enter(halvern_bus_device_spidevice_obj_t *self);
// Deselects, sends the extra clocks and unlocks (the unlock also when the clocks raise).
void common_hal_halvern_bus_device_spidevice_exit(halvern_bus_device_spidevice_obj_t *self);
