// The I2C device helper's object: a bus (anything with busio.I2C's methods) and one address on it.
#pragma once
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
    qn_obj_t i2c;
    uint16_t device_address;
} halvern_bus_device_i2cdevice_obj_t;
