// Display bus records and the RAM window of an area (display_bus.h).
#include "shared-module/displayio/display_bus.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

// Gives the display code one way to talk to two kinds of bus, and tells the controller which part
// of its RAM the next pixels go to. Construction copies the settings and binds the functions that
// suit the bus object's type; later calls go through those pointers. Bytes are sent only between a
// begin_transaction that returned true and its end_transaction. To set a window, an area is moved
// into controller coordinates, packed one axis at a time and sent, columns before rows.
void displayio_display_bus_construct(displayio_display_bus_t *self, qn_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t column_command,
                                     uint16_t row_command, uint16_t set_current_column_command,
                                     uint16_t set_current_row_command, bool data_as_commands,
                                     bool always_toggle_chip_select, bool SH1107_addressing,
                                     bool address_little_endian) {
    self->ram_width = ram_width;
    self->ram_height = ram_height;
    self->colstart = colstart;
    self->rowstart = rowstart;
    self->column_command = column_command;
    self->row_command = row_command;
    self->set_current_column_command = set_current_column_command;
    self->set_current_row_command = set_current_row_command;
    self->data_as_commands = data_as_commands;
    self->always_toggle_chip_select = always_toggle_chip_select;
    self->SH1107_addressing = SH1107_addressing;
    self->address_little_endian = address_little_endian;
    // Neither bus type below fills this in, so it must be tested before it is called.
    self->flush = nullptr;
    if (qn_obj_is_type(bus, &fourwire_fourwire_type)) {
        self->bus_reset = common_hal_fourwire_fourwire_reset;
        self->bus_free = common_hal_fourwire_fourwire_bus_free;
        self->begin_transaction = common_hal_fourwire_fourwire_begin_transaction;
        self->send = common_hal_fourwire_fourwire_send;
        self->end_transaction = common_hal_fourwire_fourwire_end_transaction;
        self->collect_ptrs = common_hal_fourwire_fourwire_collect_ptrs;
    } else if (qn_obj_is_type(bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        self->bus_reset = common_hal_i2cdisplaybus_i2cdisplaybus_reset;
        self->bus_free = common_hal_i2cdisplaybus_i2cdisplaybus_bus_free;
        self->begin_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction;
        self->send = common_hal_i2cdisplaybus_i2cdisplaybus_send;
        self->end_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction;
        self->collect_ptrs = common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs;
    } else {
        qn_raise_ValueError(QN_ERROR_TEXT("Unsupported display bus type"));
    }
    // Stored last: no_bus looks at this field, so by the time it names the new bus the operations
    // are in place.
    self->bus = bus;
}

static bool no_bus(const displayio_display_bus_t *self) {
    // A null handle and the None object both count as having no bus.
    return self->bus == QN_OBJ_NULL || qn_obj_get_type(self->bus) == &qn_type_NoneType;
}

bool displayio_display_bus_is_free(displayio_display_bus_t *self) {
    // A display without a bus reports free. The order matters, as bus_free may be called only when
    // there is a bus.
    return no_bus(self) || self->bus_free(self->bus);
}

bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self) {
    // Here a missing bus gives false, the same answer as a bus that could not be taken, so callers
    // handle both by not sending.
    return !no_bus(self) && self->begin_transaction(self->bus);
}

void displayio_display_bus_end_transaction(displayio_display_bus_t *self) {
    // Has no check for a missing bus, so call it only after begin_transaction has returned true.
    self->end_transaction(self->bus);
}

// The window packet of one axis: the command in data[0], the coordinates after it; its length.
static uint32_t window_packet(displayio_display_bus_t *self, uint8_t *data, uint16_t command, uint16_t start,
                              uint16_t end, uint16_t ram_size) {
    // data must hold 5 bytes, the longest packet. Only the low byte of the command is kept.
    data[0] = (uint8_t)command;
    uint32_t at = 1;
    // The size of the RAM, not of the area, decides the coordinate width, so an axis has one
    // packet length whatever the window. Columns 10 to 319 are sent as 00 0A 01 3F, or as 0A 00 3F
    // 01 in little-endian order.
    if (ram_size > 255) {
        uint8_t hi_first[4] = {(uint8_t)(start >> 8), (uint8_t)start, (uint8_t)(end >> 8), (uint8_t)end};
        if (self->address_little_endian) {
            uint8_t t = hi_first[0];
            hi_first[0] = hi_first[1];
            hi_first[1] = t;
            t = hi_first[2];
            hi_first[2] = hi_first[3];
            hi_first[3] = t;
        }
        for (int i = 0; i < 4; i++) {
            data[at + i] = hi_first[i];
        }
        return at + 4;
    }
    data[at] = (uint8_t)start;
    data[at + 1] = (uint8_t)end;
    return at + 2;
}

static void send_window(displayio_display_bus_t *self, display_chip_select_behavior_t cs, uint8_t *data,
                        uint32_t length, uint16_t set_current_command) {
    // When the bus cannot be taken the window is left as it was, and the caller is not told.
    if (!displayio_display_bus_begin_transaction(self)) {
        return;
    }
    // Some controllers take the coordinates as commands too; then the whole packet goes out in one
    // call and cs is not used.
    if (self->data_as_commands) {
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, data, length);
    } else {
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, data, 1);
        self->send(self->bus, DISPLAY_DATA, cs, data + 1, length - 1);
    }
    displayio_display_bus_end_transaction(self);
    // DISPLAYIO_NO_COMMAND is 0x100, outside the range of a byte, so it cannot clash with a real
    // command.
    if (set_current_command != DISPLAYIO_NO_COMMAND && displayio_display_bus_begin_transaction(self)) {
        uint8_t command = (uint8_t)set_current_command;
        self->send(self->bus, DISPLAY_COMMAND, cs, &command, 1);
        // Half of the coordinate bytes is just the start position: 2 of 4, or 1 of 2.
        self->send(self->bus, DISPLAY_DATA, cs, data + 1, (length - 1) / 2);
        displayio_display_bus_end_transaction(self);
    }
}

void displayio_display_bus_set_region_to_update(displayio_display_bus_t *self, displayio_display_core_t *core,
                                                const displayio_area_t *area) {
    // colstart and rowstart place the panel inside a larger controller RAM. The sums must not be
    // negative, because the unsigned cast would turn them into large coordinates.
    uint16_t x1 = (uint16_t)(area->x1 + self->colstart);
    uint16_t x2 = (uint16_t)(area->x2 + self->colstart);
    uint16_t y1 = (uint16_t)(area->y1 + self->rowstart);
    uint16_t y2 = (uint16_t)(area->y2 + self->rowstart);
    const _displayio_colorspace_t *cs = &core->colorspace;
    if (cs->depth < 8) {
        // Below 8 bits the controller addresses bytes, so the packed axis is divided by the pixels
        // per cell: at depth 1 with one byte per cell, 16 to 32 becomes 2 to 4. Division drops
        // remainders, so the edges should be multiples of p.
        uint16_t p = (uint16_t)((8 / cs->depth) * (cs->bytes_per_cell > 0 ? cs->bytes_per_cell : 1));
        if (cs->pixels_in_byte_share_row) {
            x1 /= p;
            x2 /= p;
        } else {
            y1 /= p;
            y2 /= p;
        }
    }
    display_chip_select_behavior_t chip_select = (self->always_toggle_chip_select || self->data_as_commands)
                                                     ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    uint8_t data[5];
    uint32_t length;
    // This addressing takes only a start position, with the values placed inside the command
    // bytes; x2 and y2 go unused.
    if (self->SH1107_addressing) {
        // The column is split into two nibbles, each in its own command: 0x25 is sent as 0x12 and
        // 0x05.
        data[0] = (uint8_t)(0x10 | ((x1 >> 4) & 0x0F));
        data[1] = (uint8_t)(x1 & 0x0F);
        length = 2;
        if (displayio_display_bus_begin_transaction(self)) {
            self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, data, length);
            displayio_display_bus_end_transaction(self);
        }
        // y1 shares the byte with the command bits, so it has to fit the low four bits.
        data[0] = (uint8_t)(0xB0 | y1);
        if (displayio_display_bus_begin_transaction(self)) {
            self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, data, 1);
            displayio_display_bus_end_transaction(self);
        }
        return;
    }
    // The area's end is exclusive and the controller's is inclusive, hence the 1 taken off: 0 to
    // 320 is sent as 0 to 319. An empty area at 0 would wrap to 65535, so the area must not be
    // empty.
    length = window_packet(self, data, self->column_command, x1, (uint16_t)(x2 - 1), self->ram_width);
    send_window(self, chip_select, data, length, self->set_current_column_command);
    length = window_packet(self, data, self->row_command, y1, (uint16_t)(y2 - 1), self->ram_height);
    send_window(self, chip_select, data, length, self->set_current_row_command);
}

void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self) {
    // Reports the bus reference held in this record to the collector, so the object stays alive
    // while the display uses it.
    gc_collect_root((void **)&self->bus, 1);
    // The bus object then reports its own references; with no bus there is nothing to ask.
    if (!no_bus(self) && self->collect_ptrs != nullptr) {
        self->collect_ptrs(self->bus);
    }
}
