// The SPI device helper's object: a bus (anything with busio.SPI's methods), an optional chip select and
// the clock settings of one device.
#pragma once
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

typedef struct {
    qn_obj_base_t base;
    qn_obj_t spi;
    digitalio_digitalinout_obj_t *chip_select;  // null: none
    uint32_t baudrate;
    bool cs_active_value;
    uint8_t polarity;
    uint8_t phase;
    uint32_t extra_clocks;
} halvern_bus_device_spidevice_obj_t;
