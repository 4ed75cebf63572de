// fourwire.FourWire: control lines, transactions and byte framing (command/data line, chip select
// toggling, or nine-bit words without a command line).
#include "shared-module/fourwire/FourWire.h"
#include <string.h>
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/port_heap.h"

// A control line on the outer heap, driven high; null when pin is null.
static digitalio_digitalinout_obj_t *make_line(const mcu_pin_obj_t *pin) {
    // Absent lines stay null, and the other methods test for null before driving a line.
    if (pin == nullptr) {
        return nullptr;
    }
    digitalio_digitalinout_obj_t *line =
        (digitalio_digitalinout_obj_t *)port_malloc(common_hal_digitalio_digitalinout_size(), false);
    if (line == nullptr) {
        qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
    }
    // The memory comes uninitialised from outside the Python heap, so the object is cleared and
    // given its type by hand before the pin is constructed in it.
    memset(line, 0, common_hal_digitalio_digitalinout_size());
    ((qn_obj_base_t *)line)->type = &digitalio_digitalinout_type;
    digitalinout_result_t result = common_hal_digitalio_digitalinout_construct(line, pin);
    if (result != DIGITALINOUT_OK) {
        // Raising does not return, and the garbage collector does not manage this block, so it
        // must be freed first.
        port_free(line);
        digitalinout_raise_result(result);
    }
    // High is the idle level: the chip is deselected and not held in reset until a method pulls a
    // line low.
    common_hal_digitalio_digitalinout_switch_to_output(line, true, DRIVE_MODE_PUSH_PULL);
    return line;
}

static void free_line(digitalio_digitalinout_obj_t **line) {
    // Clearing the pointer after freeing makes a second call harmless, and a line that was never
    // made is skipped.
    if (*line != nullptr) {
        common_hal_digitalio_digitalinout_deinit(*line);
        port_free(*line);
        *line = nullptr;
    }
}

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi,
                                            const mcu_pin_obj_t *command, const mcu_pin_obj_t *chip_select,
                                            const mcu_pin_obj_t *reset, uint32_t baudrate, uint8_t polarity,
                                            uint8_t phase) {
    self->bus = spi;
    self->inline_bus = nullptr;
    self->frequency = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    // The pointers must be null before the protected block. If making reset raises, command is
    // freed while the still-null chip_select is skipped.
    self->command = self->chip_select = self->reset = nullptr;
    // Lines made so far are given back when a later one cannot be had.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        self->command = make_line(command);
        self->reset = make_line(reset);
        self->chip_select = make_line(chip_select);
        nlr_pop();
    } else {
        free_line(&self->command);
        free_line(&self->reset);
        free_line(&self->chip_select);
        // The exception is passed on after the cleanup, so the reset below runs only when every
        // requested line exists.
        nlr_jump(nlr.ret_val);
    }
    common_hal_fourwire_fourwire_reset(QN_OBJ_FROM_PTR(self));
}

void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self) {
    // Only the bus copy made by move_bus_off_heap belongs to this object; a bus supplied by the
    // caller is just forgotten.
    if (self->inline_bus != nullptr) {
        common_hal_busio_spi_deinit(self->inline_bus);
        port_free(self->inline_bus);
        self->inline_bus = nullptr;
    }
    self->bus = nullptr;
    free_line(&self->command);
    free_line(&self->chip_select);
    free_line(&self->reset);
}

void fourwire_fourwire_move_bus_off_heap(fourwire_fourwire_obj_t *self) {
    // Nothing to do without a bus, when the copy is already in use, or when the bus lies outside
    // the Python heap and so outlives the run.
    if (self->bus == nullptr || self->bus == self->inline_bus || !gc_ptr_on_heap(self->bus)) {
        return;
    }
    busio_spi_obj_t *copy = (busio_spi_obj_t *)port_malloc(common_hal_busio_spi_size(), false);
    if (copy == nullptr) {
        self->bus = nullptr;  // the display goes dark rather than use a freed bus
        return;
    }
    memcpy(copy, self->bus, common_hal_busio_spi_size());
    // Marking comes after the copy, so that the copy keeps the working state and only the heap
    // object counts as deinitialised.
    common_hal_busio_spi_mark_deinit(self->bus);
    self->inline_bus = copy;
    self->bus = copy;
}

static fourwire_fourwire_obj_t *self_of(qn_obj_t obj) {
    return (fourwire_fourwire_obj_t *)QN_OBJ_TO_PTR(obj);
}

bool common_hal_fourwire_fourwire_reset(qn_obj_t obj) {
    fourwire_fourwire_obj_t *self = self_of(obj);
    if (self->reset == nullptr) {
        return false;
    }
    // Holds reset low for 1 ms, then leaves the controller 1 ms to come up before anything is
    // sent. False means there is no reset line to pulse.
    common_hal_digitalio_digitalinout_set_value(self->reset, false);
    common_hal_mcu_delay_us(1000);
    common_hal_digitalio_digitalinout_set_value(self->reset, true);
    common_hal_mcu_delay_us(1000);
    return true;
}

bool common_hal_fourwire_fourwire_bus_free(qn_obj_t obj) {
    fourwire_fourwire_obj_t *self = self_of(obj);
    // Freedom is tested by taking the lock and giving it straight back, so the answer holds only
    // for this moment; begin_transaction must still check its own attempt.
    if (self->bus == nullptr || !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_spi_unlock(self->bus);
    return true;
}

bool common_hal_fourwire_fourwire_begin_transaction(qn_obj_t obj) {
    fourwire_fourwire_obj_t *self = self_of(obj);
    if (self->bus == nullptr || !common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    // The bus may be shared, so speed and mode are set again for each transaction, and before chip
    // select goes low, so the controller does not see the clock line change mode. On success the
    // caller must finish with end_transaction, which releases the lock.
    common_hal_busio_spi_configure(self->bus, self->frequency, self->polarity, self->phase, 8);
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, false);
    }
    return true;
}

static void pulse_chip_select(fourwire_fourwire_obj_t *self) {
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, true);
        common_hal_mcu_delay_us(1);
        common_hal_digitalio_digitalinout_set_value(self->chip_select, false);
    }
}

// Without a command line every byte goes as nine bits, the data/command bit first, packed back to back.
static void send_nine_bit(fourwire_fourwire_obj_t *self, display_byte_type_t byte_type, const uint8_t *data,
                          uint32_t length) {
    // Eight words of nine bits make 72 bits, exactly nine bytes, so a full buffer ends on a word
    // boundary.
    uint8_t out[9];
    uint32_t used = 0;  // bits in out
    memset(out, 0, sizeof(out));
    for (uint32_t i = 0; i < length; i++) {
        // Bit 8 tells data from command. The data byte 0x01 becomes 1 0000 0001 and is packed as
        // 0x80 0x80, the last seven bits being padding.
        uint32_t word = ((byte_type == DISPLAY_DATA ? 1u : 0u) << 8) | data[i];
        for (int bit = 8; bit >= 0; bit--) {
            if ((word >> bit) & 1) {
                out[used / 8] |= (uint8_t)(0x80 >> (used % 8));
            }
            used++;
        }
        if (used == 72) {
            common_hal_busio_spi_write(self->bus, out, sizeof(out));
            memset(out, 0, sizeof(out));
            used = 0;
        }
    }
    // A remainder is padded with zeros to whole bytes: three words are 27 bits and go out as 4
    // bytes. The chip select pulse ends the word there, so the padding is not taken for the start
    // of the next one.
    if (used > 0) {
        common_hal_busio_spi_write(self->bus, out, (used + 7) / 8);
        pulse_chip_select(self);
    }
}

void common_hal_fourwire_fourwire_send(qn_obj_t obj, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data,
                                       uint32_t length) {
    fourwire_fourwire_obj_t *self = self_of(obj);
    if (self->command == nullptr) {
        send_nine_bit(self, byte_type, data, length);
        return;
    }
    // The line is high for data and low for commands, and must be set before the first bit is
    // clocked out.
    common_hal_digitalio_digitalinout_set_value(self->command, byte_type == DISPLAY_DATA);
    if (chip_select == CHIP_SELECT_TOGGLE_EVERY_BYTE) {
        for (uint32_t i = 0; i < length; i++) {
            common_hal_busio_spi_write(self->bus, &data[i], 1);
            // Chip select goes high after each byte and returns low, leaving the chip selected for
            // the next byte or send.
            pulse_chip_select(self);
        }
    } else {
        common_hal_busio_spi_write(self->bus, data, length);
    }
}

void common_hal_fourwire_fourwire_end_transaction(qn_obj_t obj) {
    fourwire_fourwire_obj_t *self = self_of(obj);
    if (self->chip_select != nullptr) {
        // The chip is deselected while the lock is still held, so another user of the bus cannot
        // clock bytes into it.
        common_hal_digitalio_digitalinout_set_value(self->chip_select, true);
    }
    common_hal_busio_spi_unlock(self->bus);
}

void common_hal_fourwire_fourwire_collect_ptrs(qn_obj_t obj) {
    // This object lives outside the Python heap, so the collector would not find a heap bus
    // through it unless the pointer is reported as a root.
    gc_collect_root((void **)&self_of(obj)->bus, 1);
}
