// The I2C device helper: the address check at construction, the lock around a block, and transfers
// forwarded to the bus's methods with the address filled in (end only when given, as busio's default).
#include "shared-bindings/halvern_bus_device/I2CDevice.h"
#include "py/runtime.h"
#include "shared-module/halvern_bus_device/bus_calls.h"

// Wraps one address on an I2C bus so that callers need not repeat it. Construction only stores the
// bus and the address; probing is a separate step that takes and releases the lock itself.
// Transfers do not lock, so they belong between the lock and unlock calls. Each one builds an
// argument array of positional values followed by name and value pairs, and calls the bus's method
// by name, which lets any object with those methods serve as the bus.
void common_hal_halvern_bus_device_i2cdevice_construct(halvern_bus_device_i2cdevice_obj_t *self, qn_obj_t i2c,
                                                       uint16_t device_address) {
    self->i2c = i2c;
    self->device_address = device_address;
}

// Unlocks also when the probe raises, so a failed construction leaves the bus usable.
void common_hal_halvern_bus_device_i2cdevice_probe_for_device(halvern_bus_device_i2cdevice_obj_t *self) {
    // The lock is taken outside the protected block: if waiting raises, there is no lock to give
    // back.
    bus_wait_for_lock(self->i2c);
    nlr_buf_t nlr;
    bool found = false;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t address = QN_OBJ_NEW_SMALL_INT(self->device_address);
        found = qn_obj_is_true(bus_call(self->i2c, QN_QSTR_probe, 1, 0, &address));
        nlr_pop();
    } else {
        common_hal_halvern_bus_device_i2cdevice_unlock(self);
        nlr_jump(nlr.ret_val);
    }
    // Unlocking precedes the check, so the ValueError for a missing device also leaves the bus
    // free.
    common_hal_halvern_bus_device_i2cdevice_unlock(self);
    if (!found) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("No I2C device at address: 0x%x"), self->device_address);
    }
}

void common_hal_halvern_bus_device_i2cdevice_lock(halvern_bus_device_i2cdevice_obj_t *self) {
    bus_wait_for_lock(self->i2c);
}

void common_hal_halvern_bus_device_i2cdevice_unlock(halvern_bus_device_i2cdevice_obj_t *self) {
    bus_call(self->i2c, QN_QSTR_unlock, 0, 0, nullptr);
}

// Appends "name=value" to a keyword list unless the value is busio's default end.
static size_t add_kw(qn_obj_t *kw, size_t n_kw, qstr name, qn_int_t value, bool skip_default_end) {
    // Leaving end out lets the bus apply its own default, the end of the buffer, instead of
    // receiving the marker value as a real index.
    if (skip_default_end && value == HALVERN_BUS_DEVICE_END_DEFAULT) {
        return n_kw;
    }
    // Pair n sits at slots 2n and 2n+1. The returned count is both the index for the next pair and
    // the number handed to bus_call, so a skipped pair leaves no gap.
    kw[2 * n_kw] = QN_OBJ_NEW_QSTR(name);
    kw[2 * n_kw + 1] = qn_obj_new_int(value);
    return n_kw + 1;
}

// bus.method(address, buffer, start=start[, end=end]).
static void one_way(halvern_bus_device_i2cdevice_obj_t *self, qstr method, qn_obj_t buffer, qn_int_t start,
                    qn_int_t end) {
    // Room for two positional arguments and two pairs. With start 0 and end 4 all six slots are
    // used; with the default end only four are, and n_kw is 1.
    qn_obj_t args[2 + 4] = {QN_OBJ_NEW_SMALL_INT(self->device_address), buffer};
    size_t n_kw = add_kw(args + 2, 0, QN_QSTR_start, start, false);
    n_kw = add_kw(args + 2, n_kw, QN_QSTR_end, end, true);
    bus_call(self->i2c, method, 2, n_kw, args);
}

void common_hal_halvern_bus_device_i2cdevice_readinto(halvern_bus_device_i2cdevice_obj_t *self, qn_obj_t buffer,
                                                      qn_int_t start, qn_int_t end) {
    one_way(self, QN_QSTR_readfrom_into, buffer, start, end);
}

void common_hal_halvern_bus_device_i2cdevice_write(halvern_bus_device_i2cdevice_obj_t *self, qn_obj_t buffer,
                                                   qn_int_t start, qn_int_t end) {
    one_way(self, QN_QSTR_writeto, buffer, start, end);
}

void common_hal_halvern_bus_device_i2cdevice_write_then_readinto(halvern_bus_device_i2cdevice_obj_t *self,
                                                                 qn_obj_t out_buffer, qn_obj_t in_buffer,
                                                                 qn_int_t out_start, qn_int_t out_end,
                                                                 qn_int_t in_start, qn_int_t in_end) {
    // Three positional arguments and up to four pairs. If only out_end is the default, in_start
    // moves up into the second pair, so the bus sees three pairs in a row. A further keyword needs
    // two more slots.
    qn_obj_t args[3 + 8] = {QN_OBJ_NEW_SMALL_INT(self->device_address), out_buffer, in_buffer};
    size_t n_kw = add_kw(args + 3, 0, QN_QSTR_out_start, out_start, false);
    n_kw = add_kw(args + 3, n_kw, QN_QSTR_out_end, out_end, true);
    n_kw = add_kw(args + 3, n_kw, QN_QSTR_in_start, in_start, false);
    n_kw = add_kw(args + 3, n_kw, QN_QSTR_in_end, in_end, true);
    // Both halves go out as one bus call, so the bus can join the write and the read without
    // releasing the device in between.
    bus_call(self->i2c, QN_QSTR_writeto_then_readfrom, 3, n_kw, args);
}
