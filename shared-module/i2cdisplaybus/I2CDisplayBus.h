// i2cdisplaybus.I2CDisplayBus's state: the I2C bus and address of a display controller and its optional
// reset line (outside the Python heap, since the object lives in the bus slot).
#pragma once
#include "py/obj.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

typedef struct {
    qn_obj_base_t base;
    busio_i2c_obj_t *bus;
    busio_i2c_obj_t *inline_bus;  // a copy on the outer heap once the program's bus object is gone
    digitalio_digitalinout_obj_t *reset;  // null when absent
    uint16_t address;
} i2cdisplaybus_i2cdisplaybus_obj_t;

void i2cdisplaybus_i2cdisplaybus_move_bus_off_heap(i2cdisplaybus_i2cdisplaybus_obj_t *self);
