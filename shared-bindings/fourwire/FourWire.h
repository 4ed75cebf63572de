// fourwire.FourWire: a display controller on SPI with command/data, chip-select and reset lines.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/display_bus.h"
#include "shared-module/fourwire/FourWire.h"

// Declares the type object and the operations that drive a display controller through an SPI
// object and pins. Construct and deinit take the concrete struct, while the other operations take
// a plain qn_obj_t and have the same signatures as their I2CDisplayBus counterparts. A send
// belongs between a begin_transaction that returned true and the matching end_transaction.
extern const qn_obj_type_t fourwire_fourwire_type;

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi,
                                            const mcu_pin_obj_t *command, const mcu_pin_obj_t *chip_select,
                                            const mcu_pin_obj_t *reset, uint32_t baudrate, uint8_t polarity,
                                            uint8_t phase);
void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self);
// The display bus operations.
bool common_hal_fourwire_fourwire_reset(qn_obj_t self);
bool common_hal_fourwire_fourwire_bus_free(qn_obj_t self);
bool common_hal_fourwire_fourwire_begin_transaction(qn_obj_t self);
// The count in length is in bytes and covers what data points at.
void common_hal_fourwire_fourwire_send(qn_obj_t self, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data,
                                       uint32_t length);
void common_hal_fourwire_fourwire_end_transaction(qn_obj_t self);
void common_hal_fourwire_fourwire_collect_ptrs(qn_obj_t self);
