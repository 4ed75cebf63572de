// i2cdisplaybus.I2CDisplayBus: a display controller on I2C at an address, with an optional reset line.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/display_bus.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

// Declares the type and operations of a display bus that talks to one I2C address. Construct and
// deinit take the concrete struct; the rest take a plain qn_obj_t, with the same signatures as the
// FourWire ones. A sender must get true from begin_transaction before it sends, then call
// end_transaction.
extern const qn_obj_type_t i2cdisplaybus_i2cdisplaybus_type;

void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t device_address, const mcu_pin_obj_t *reset);
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self);
// Returns false when there is no reset pin, which the script method turns into an error.
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(qn_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(qn_obj_t self);
// False means no transaction was started, so the caller retries and must not send.
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(qn_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_send(qn_obj_t self, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t chip_select, const uint8_t *data,
                                                 uint32_t length);
void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(qn_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(qn_obj_t self);
