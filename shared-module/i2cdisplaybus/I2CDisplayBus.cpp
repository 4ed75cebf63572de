// i2cdisplaybus.I2CDisplayBus: the controller probed at its address, commands as (0x80, byte) pairs and
// pixel data after a 0x40 control byte.
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"
#include <string.h>
#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/port_heap.h"

// Drives a display controller over I2C behind the display-bus calls. Construction pulses the
// optional reset line, then probes the address; the bus is stored only after a reply, so a null
// bus means nothing can be sent. Sending runs begin_transaction, send, end_transaction, with the
// bus lock held throughout, and send itself checks neither the lock nor a null bus. A bus object
// on the collected heap can be moved into memory this object owns, which deinit then releases.
static i2cdisplaybus_i2cdisplaybus_obj_t *self_of(qn_obj_t obj) {
    return (i2cdisplaybus_i2cdisplaybus_obj_t *)QN_OBJ_TO_PTR(obj);
}

static void free_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    if (self->reset != nullptr) {
        common_hal_digitalio_digitalinout_deinit(self->reset);
        port_free(self->reset);
        self->reset = nullptr;
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t device_address, const mcu_pin_obj_t *reset) {
    // Cleared before anything can raise, so a deinit after a failed construct finds null or
    // something it owns.
    self->bus = nullptr;
    self->inline_bus = nullptr;
    self->reset = nullptr;
    self->address = device_address;
    if (reset != nullptr) {
        self->reset = (digitalio_digitalinout_obj_t *)port_malloc(common_hal_digitalio_digitalinout_size(), false);
        if (self->reset == nullptr) {
            qn_raise_msg(&qn_type_MemoryError, QN_ERROR_TEXT("memory allocation failed"));
        }
        memset(self->reset, 0, common_hal_digitalio_digitalinout_size());
        ((qn_obj_base_t *)self->reset)->type = &digitalio_digitalinout_type;
        digitalinout_result_t result = common_hal_digitalio_digitalinout_construct(self->reset, reset);
        if (result != DIGITALINOUT_OK) {
            port_free(self->reset);
            self->reset = nullptr;
            digitalinout_raise_result(result);
        }
        common_hal_digitalio_digitalinout_switch_to_output(self->reset, true, DRIVE_MODE_PUSH_PULL);
        common_hal_i2cdisplaybus_i2cdisplaybus_reset(QN_OBJ_FROM_PTR(self));
    }
    bool found = false;
    // A bus locked elsewhere is not waited for: found stays false and the same ValueError follows
    // as for a silent address.
    if (common_hal_busio_i2c_try_lock(i2c)) {
        found = common_hal_busio_i2c_probe(i2c, (uint8_t)device_address);
        common_hal_busio_i2c_unlock(i2c);
    }
    if (!found) {
        free_reset(self);
        qn_raise_ValueError_varg(QN_ERROR_TEXT("Unable to find I2C Display at %x"), device_address);
    }
    self->bus = i2c;
}

void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // Only the copy made by move_bus_off_heap is shut down here; a bus the program still owns is
    // just forgotten and stays open.
    if (self->inline_bus != nullptr) {
        common_hal_busio_i2c_deinit(self->inline_bus);
        port_free(self->inline_bus);
        self->inline_bus = nullptr;
    }
    self->bus = nullptr;
    free_reset(self);
}

// Skips a bus that is absent, already copied or outside the collected heap, so repeated calls do
// nothing more.
void i2cdisplaybus_i2cdisplaybus_move_bus_off_heap(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    if (self->bus == nullptr || self->bus == self->inline_bus || !gc_ptr_on_heap(self->bus)) {
        return;
    }
    busio_i2c_obj_t *copy = (busio_i2c_obj_t *)port_malloc(common_hal_busio_i2c_size(), false);
    if (copy == nullptr) {
        // Without memory for the copy the bus is dropped: bus_free and begin_transaction then
        // return false.
        self->bus = nullptr;
        return;
    }
    memcpy(copy, self->bus, common_hal_busio_i2c_size());
    // Marked only after the copy, so the copy keeps the live state and the hardware has one owner.
    common_hal_busio_i2c_mark_deinit(self->bus);
    self->inline_bus = copy;
    self->bus = copy;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(qn_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(obj);
    if (self->reset == nullptr) {
        return false;
    }
    common_hal_digitalio_digitalinout_set_value(self->reset, false);
    common_hal_mcu_delay_us(4);
    common_hal_digitalio_digitalinout_set_value(self->reset, true);
    return true;
}

// Takes the lock and gives it back at once, so the answer may be stale by begin_transaction, whose
// own result decides.
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(qn_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(obj);
    if (self->bus == nullptr || !common_hal_busio_i2c_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_i2c_unlock(self->bus);
    return true;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(qn_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(obj);
    return self->bus != nullptr && common_hal_busio_i2c_try_lock(self->bus);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_send(qn_obj_t obj, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t chip_select, const uint8_t *data,
                                                 uint32_t length) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(obj);
    // Write errors (a panel that does not acknowledge) are not reported: the display keeps refreshing.
    if (byte_type == DISPLAY_DATA) {
        uint8_t chunk[1 + 1024];
        chunk[0] = 0x40;
        // A length of 2500 goes as writes of 1024, 1024 and 452 data bytes, each led by 0x40
        // again.
        for (uint32_t done = 0; done < length;) {
            // One write for any refresh buffer; longer data (FourWire-style sends) goes as several.
            uint32_t n = length - done < 1024 ? length - done : 1024;
            memcpy(chunk + 1, data + done, n);
            common_hal_busio_i2c_write(self->bus, self->address, chunk, n + 1);
            done += n;
        }
        return;
    }
    // A command byte takes two places, so 128 fit: 200 commands go as writes of 256 and 144 bytes.
    uint8_t pairs[256];
    for (uint32_t done = 0; done < length;) {
        uint32_t n = length - done < 128 ? length - done : 128;
        for (uint32_t i = 0; i < n; i++) {
            pairs[2 * i] = 0x80;
            pairs[2 * i + 1] = data[done + i];
        }
        common_hal_busio_i2c_write(self->bus, self->address, pairs, 2 * n);
        done += n;
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(qn_obj_t obj) {
    common_hal_busio_i2c_unlock(self_of(obj)->bus);
}

// Only bus can point into the collected heap; inline_bus and reset come from port_malloc and are
// freed by hand.
void common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(qn_obj_t obj) {
    gc_collect_root((void **)&self_of(obj)->bus, 1);
}
