// fourwire.FourWire's state: the SPI bus a display controller is on and its command, chip-select and
// reset lines (made and owned by this object, outside the Python heap, since it lives in the bus slot).
#pragma once
#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

typedef struct {
    qn_obj_base_t base;
    busio_spi_obj_t *bus;
    busio_spi_obj_t *inline_bus;  // a copy on the outer heap once the program's bus object is gone
    digitalio_digitalinout_obj_t *command;  // null when absent (three-wire mode)
    digitalio_digitalinout_obj_t *chip_select;
    digitalio_digitalinout_obj_t *reset;
    uint32_t frequency;
    uint8_t polarity;
    uint8_t phase;
} fourwire_fourwire_obj_t;

// At the end of a run: a bus object on the Python heap is copied out of it (and marked deinitialised
// there, so its finaliser leaves the controller alone).
void fourwire_fourwire_move_bus_off_heap(fourwire_fourwire_obj_t *self);
