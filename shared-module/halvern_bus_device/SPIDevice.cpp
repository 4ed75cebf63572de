// The SPI device helper: lock, configure and select around a block, then deselect, the extra clocks
// and unlock on the way out; the bus is unlocked whatever raises in between.
#include "shared-bindings/halvern_bus_device/SPIDevice.h"
#include "py/runtime.h"
#include "shared-module/halvern_bus_device/bus_calls.h"

// Brackets a block of SPI traffic to one device. Entering takes the bus lock, applies the device's
// settings, selects the chip and returns the bus for the caller to use directly; exiting undoes
// this in reverse. Every successful enter needs a matching exit, or the lock stays held.
void common_hal_halvern_bus_device_spidevice_construct(halvern_bus_device_spidevice_obj_t *self, qn_obj_t spi,
                                                       digitalio_digitalinout_obj_t *cs, bool cs_active_value,
                                                       uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                                       uint32_t extra_clocks) {
    self->spi = spi;
    self->chip_select = cs;
    self->cs_active_value = cs_active_value;
    self->baudrate = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->extra_clocks = extra_clocks;
    // The chip starts deselected: with an active level of false the line is driven high.
    if (cs != nullptr) {
        digitalinout_raise_result(
            common_hal_digitalio_digitalinout_switch_to_output(cs, !cs_active_value, DRIVE_MODE_PUSH_PULL));
    }
}

static void unlock(halvern_bus_device_spidevice_obj_t *self) { bus_call(self->spi, QN_QSTR_unlock, 0, 0, nullptr); }

qn_obj_t common_hal_halvern_bus_device_spidevice_enter(halvern_bus_device_spidevice_obj_t *self) {
    bus_wait_for_lock(self->spi);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // Four name and value pairs, matching the count given to bus_call. The baud rate may
        // exceed a small integer's range, hence the different constructor.
        qn_obj_t kw[] = {
            QN_OBJ_NEW_QSTR(QN_QSTR_baudrate), qn_obj_new_int_from_uint(self->baudrate),
            QN_OBJ_NEW_QSTR(QN_QSTR_polarity), QN_OBJ_NEW_SMALL_INT(self->polarity),
            QN_OBJ_NEW_QSTR(QN_QSTR_phase),    QN_OBJ_NEW_SMALL_INT(self->phase),
            QN_OBJ_NEW_QSTR(QN_QSTR_bits),     QN_OBJ_NEW_SMALL_INT(8),
        };
        bus_call(self->spi, QN_QSTR_configure, 0, 4, kw);
        // Selecting comes after configuring, so the device does not see the clock's idle level
        // change while it is listening.
        if (self->chip_select != nullptr) {
            common_hal_digitalio_digitalinout_set_value(self->chip_select, self->cs_active_value);
        }
        nlr_pop();
    } else {
        unlock(self);
        nlr_jump(nlr.ret_val);
    }
    return self->spi;
}

void common_hal_halvern_bus_device_spidevice_exit(halvern_bus_device_spidevice_obj_t *self) {
    // Deselecting comes first, so that the extra clocks reach the device while it is not selected.
    if (self->chip_select != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->chip_select, !self->cs_active_value);
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (self->extra_clocks > 0) {
            byte ones = 0xff;
            // Allocating the buffer can raise as well as writing it, so both sit inside the
            // protected block.
            qn_obj_t buffer = qn_obj_new_bytes(&ones, 1);
            // Clocks are sent in whole bytes, rounded up: 10 extra clocks give (10 + 7) / 8 = 2
            // bytes, which is 16 clocks.
            for (unsigned i = 0; i < (self->extra_clocks + 7u) / 8u; i++) {
                bus_call(self->spi, QN_QSTR_write, 1, 0, &buffer);
            }
        }
        nlr_pop();
    } else {
        unlock(self);
        nlr_jump(nlr.ret_val);
    }
    unlock(self);
}
