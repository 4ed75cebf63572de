// The display's side of its bus: the operations every bus kind provides (reset, take, send, release),
// the controller's RAM geometry and window commands, and setting the RAM window for an area.
#pragma once
#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/display_core.h"

typedef enum { DISPLAY_COMMAND = 0, DISPLAY_DATA = 1 } display_byte_type_t;
typedef enum { CHIP_SELECT_UNTOUCHED = 0, CHIP_SELECT_TOGGLE_EVERY_BYTE = 1 } display_chip_select_behavior_t;

#define DISPLAYIO_NO_COMMAND (0x100)

typedef bool (*display_bus_bus_reset)(qn_obj_t bus);
typedef bool (*display_bus_bus_free)(qn_obj_t bus);
typedef bool (*display_bus_begin_transaction)(qn_obj_t bus);
typedef void (*display_bus_send)(qn_obj_t bus, display_byte_type_t byte_type,
                                 display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t length);
typedef void (*display_bus_end_transaction)(qn_obj_t bus);
typedef void (*display_bus_flush)(qn_obj_t bus);
typedef void (*display_bus_collect_ptrs)(qn_obj_t bus);

typedef struct {
    qn_obj_t bus;
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_end_transaction end_transaction;
    display_bus_flush flush;
    display_bus_collect_ptrs collect_ptrs;
    uint16_t ram_width;
    uint16_t ram_height;
    int16_t colstart;
    int16_t rowstart;
    uint16_t column_command;
    uint16_t row_command;
    uint16_t set_current_column_command;
    uint16_t set_current_row_command;
    bool data_as_commands;
    bool always_toggle_chip_select;
    bool SH1107_addressing;
    bool address_little_endian;
} displayio_display_bus_t;

// Fills the operation table from the bus object's type: ValueError "Unsupported display bus type" for
// anything but a FourWire or I2CDisplayBus.
void displayio_display_bus_construct(displayio_display_bus_t *self, qn_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t column_command,
                                     uint16_t row_command, uint16_t set_current_column_command,
                                     uint16_t set_current_row_command, bool data_as_commands,
                                     bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian);
bool displayio_display_bus_is_free(displayio_display_bus_t *self);
bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self);
void displayio_display_bus_end_transaction(displayio_display_bus_t *self);
void displayio_display_bus_set_region_to_update(displayio_display_bus_t *self, displayio_display_core_t *core,
                                                const displayio_area_t *area);
void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self);
