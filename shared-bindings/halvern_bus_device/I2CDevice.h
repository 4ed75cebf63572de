// halvern_bus_device.I2CDevice: one address on an I2C bus, locked around a with block.
#pragma once
#include "shared-module/halvern_bus_device/I2CDevice.h"

// Declares the operations behind the I2CDevice methods, along with the end bound those methods use
// when a script gives none. That bound is the largest signed 32-bit value, standing for no
// explicit end. A device is constructed first, may then be probed, and is locked before transfers
// and unlocked after them.
#define HALVERN_BUS_DEVICE_END_DEFAULT 2147483647

extern const qn_obj_type_t halvern_bus_device_i2cdevice_type;

void common_hal_halvern_bus_device_i2cdevice_construct(halvern_bus_device_i2cdevice_obj_t *self, qn_obj_t i2c,
                                                       uint16_t device_address);
// ValueError "No I2C device at address: 0x%x" when nothing acknowledges.
void common_hal_halvern_bus_device_i2cdevice_probe_for_device(halvern_bus_device_i2cdevice_obj_t *self);
// Called on entry to a with block; each successful lock needs one unlock.
void common_hal_halvern_bus_device_i2cdevice_lock(halvern_bus_device_i2cdevice_obj_t *self);
void common_hal_halvern_bus_device_i2cdevice_unlock(halvern_bus_device_i2cdevice_obj_t *self);
void common_hal_halvern_bus_device_i2cdevice_readinto(halvern_bus_device_i2cdevice_obj_t *self, qn_obj_t buffer,
                                                      qn_int_t start, qn_int_t end);
void common_hal_halvern_bus_device_i2cdevice_write(halvern_bus_device_i2cdevice_obj_t *self, qn_obj_t buffer,
                                                   qn_int_t start, qn_int_t end);
// The out bounds apply to out_buffer and the in bounds to in_buffer, independently of each other.
void common_hal_halvern_bus_device_i2cdevice_write_then_readinto(halvern_bus_device_i2cdevice_obj_t *self,
                                                                 qn_obj_t out_buffer, qn_obj_t in_buffer,
                                                                 qn_int_t out_start, qn_int_t out_end,
                                                                 qn_int_t in_start, qn_int_t in_end);
