// The display and display-bus slots: static storage that outlives program runs, one display and one bus,
// each a union of the kinds that can live there; the primary display; their supervisor hooks.
#pragma once
#include "py/obj.h"
#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/fourwire/FourWire.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

typedef union {
    qn_obj_base_t display_base;
    busdisplay_busdisplay_obj_t display;
} primary_display_t;

typedef union {
    qn_obj_base_t bus_base;
    fourwire_fourwire_obj_t fourwire_bus;
    i2cdisplaybus_i2cdisplaybus_obj_t i2cdisplay_bus;
} primary_display_bus_t;

#define KORVY_DISPLAY_LIMIT (1)

extern primary_display_t displays[KORVY_DISPLAY_LIMIT];
extern primary_display_bus_t display_buses[KORVY_DISPLAY_LIMIT];

// A free slot, or null (the _or_raise forms raise RuntimeError "Too many displays" /
// "Too many display busses; forgot displayio.release_displays() ?").
primary_display_t *allocate_display(void);
primary_display_t *allocate_display_or_raise(void);
primary_display_bus_t *allocate_display_bus(void);
primary_display_bus_t *allocate_display_bus_or_raise(void);

qn_obj_t common_hal_displayio_get_primary_display(void);  // None when there is none
void common_hal_displayio_set_primary_display(qn_obj_t display);
void common_hal_displayio_auto_primary_display(void);
void common_hal_displayio_release_displays(void);
