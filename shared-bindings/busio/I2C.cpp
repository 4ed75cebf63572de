// busio.I2C: argument rules and messages, the lock rule of every transfer, scan, then one port operation
// per method.
#include "shared-bindings/busio/I2C.h"
#include "py/argcheck.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "shared-bindings/busio/__init__.h"
#include "shared-bindings/util.h"

// Gives Python an I2C bus whose transfers need the caller to hold its lock. The constructor claims
// two free pins and builds the port's object; after that, code takes the lock with try_lock,
// probes or transfers, and unlocks. Methods reach the port through checked or checked_locked,
// except deinit, which skips both. Port errors come back as negative numbers and leave as OSError.
#define BUSIO_END_DEFAULT 2147483647

// Everything is validated before the object is allocated, so a bad pin or frequency leaves nothing
// behind to finalise.
static qn_obj_t i2c_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_scl, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_sda, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_frequency, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 100000}},
        {QN_QSTR_timeout, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 255}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    const mcu_pin_obj_t *scl = validate_obj_is_free_pin(vals[ARG_scl].u_obj, QN_QSTR_scl);
    const mcu_pin_obj_t *sda = validate_obj_is_free_pin(vals[ARG_sda].u_obj, QN_QSTR_sda);
    qn_arg_validate_int_min(vals[ARG_frequency].u_int, 1, QN_QSTR_frequency);
    // The size comes from the port because its object type is opaque here. The allocation has a
    // finaliser, so the __del__ entry in the table below can release the bus when the object is
    // collected.
    busio_i2c_obj_t *self =
        (busio_i2c_obj_t *)qn_obj_malloc_with_finaliser_helper(common_hal_busio_i2c_size(), &busio_i2c_type);
    common_hal_busio_i2c_construct(self, scl, sda, (uint32_t)vals[ARG_frequency].u_int,
                                   (uint32_t)vals[ARG_timeout].u_int);
    return QN_OBJ_FROM_PTR(self);
}

// Raises if the bus has been deinitialised; otherwise returns the port's object.
static busio_i2c_obj_t *checked(qn_obj_t self_in) {
    busio_i2c_obj_t *self = (busio_i2c_obj_t *)QN_OBJ_TO_PTR(self_in);
    busio_check_deinited(common_hal_busio_i2c_deinited(self));
    return self;
}

// Tests for deinit before the lock, so a closed bus is reported as closed and not as unlocked. The
// lock is only tested, never taken, here.
static busio_i2c_obj_t *checked_locked(qn_obj_t self_in) {
    busio_i2c_obj_t *self = checked(self_in);
    busio_check_lock(common_hal_busio_i2c_has_lock(self));
    return self;
}

// The port returns 0 or a negative errno while OSError carries the positive number, so -EIO is
// raised as OSError(EIO).
static void raise_if_error(int err) {
    if (err != 0) {
        qn_raise_OSError(-err);
    }
}

// Doesn't go through checked, so calling it on a bus that is already closed raises no error here.
// That matters because it also serves as __del__, which can run after an explicit deinit.
static qn_obj_t i2c_deinit(qn_obj_t self_in) {
    common_hal_busio_i2c_deinit((busio_i2c_obj_t *)QN_OBJ_TO_PTR(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(i2c_deinit_obj, i2c_deinit);

// Returns False and doesn't wait when the lock can't be had, so callers have to test the result or
// loop.
static qn_obj_t i2c_try_lock(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_busio_i2c_try_lock(checked(self_in)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(i2c_try_lock_obj, i2c_try_lock);

static qn_obj_t i2c_unlock(qn_obj_t self_in) {
    common_hal_busio_i2c_unlock(checked(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(i2c_unlock_obj, i2c_unlock);

static qn_obj_t i2c_probe(qn_obj_t self_in, qn_obj_t address) {
    busio_i2c_obj_t *self = checked_locked(self_in);
    return qn_obj_new_bool(common_hal_busio_i2c_probe(self, (uint8_t)qn_obj_get_int(address)));
}
static QN_DEFINE_CONST_FUN_OBJ_2(i2c_probe_obj, i2c_probe);

// Addresses 0x00-0x07 and 0x78-0x7f are reserved and never probed.
static qn_obj_t i2c_scan(qn_obj_t self_in) {
    busio_i2c_obj_t *self = checked_locked(self_in);
    qn_obj_t found = qn_obj_new_list(0, nullptr);
    // Runs from 0x08 to 0x77, which is 112 probes; the found addresses are therefore in ascending
    // order.
    for (uint8_t addr = 0x08; addr < 0x78; addr++) {
        if (common_hal_busio_i2c_probe(self, addr)) {
            qn_obj_list_append(found, QN_OBJ_NEW_SMALL_INT(addr));
        }
        // Lets callbacks and a pending KeyboardInterrupt in after each probe. If one raises, the
        // list is lost and the lock stays held, since nothing here releases it.
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
    return found;
}
static QN_DEFINE_CONST_FUN_OBJ_1(i2c_scan_obj, i2c_scan);

// readfrom_into and writeto: an address and a slice of a buffer.
static qn_obj_t i2c_one_way(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args, bool read) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_address, QN_ARG_INT | QN_ARG_REQUIRED, {}},
        {QN_QSTR_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = BUSIO_END_DEFAULT}},
    };
    // The state of the bus is tested before the arguments are parsed, so a missing lock is
    // reported ahead of a bad argument.
    busio_i2c_obj_t *self = checked_locked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    uint8_t *data;
    // Reading from the bus stores into the buffer, so it asks for a writable one; bytes will do
    // for a write only. An end that is left out arrives as 2147483647.
    size_t len = busio_buffer_slice(vals[ARG_buffer].u_obj, read ? QN_BUF_WRITE : QN_BUF_READ, vals[ARG_start].u_int,
                                    vals[ARG_end].u_int, &data);
    uint16_t address = (uint16_t)vals[ARG_address].u_int;
    if (read) {
        // A read needs at least one byte. The write branch has no such check, because an empty
        // write is allowed.
        qn_arg_validate_length_min(len, 1, QN_QSTR_buffer);
        raise_if_error(common_hal_busio_i2c_read(self, address, data, len));
    } else {
        raise_if_error(common_hal_busio_i2c_write(self, address, data, len));
    }
    return qn_const_none;
}

static qn_obj_t i2c_readfrom_into(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return i2c_one_way(n_args, args, kw_args, true);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(i2c_readfrom_into_obj, 1, i2c_readfrom_into);

// A length of 0 is a bare address write.
static qn_obj_t i2c_writeto(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return i2c_one_way(n_args, args, kw_args, false);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_obj, 1, i2c_writeto);

// Sends one slice and reads into another through a single port call, so both parts are handed over
// together and not as two separate transfers. Each buffer has its own start and end.
static qn_obj_t i2c_writeto_then_readfrom(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_address, ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_address, QN_ARG_INT | QN_ARG_REQUIRED, {}},
        {QN_QSTR_out_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_in_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_out_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_out_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = BUSIO_END_DEFAULT}},
        {QN_QSTR_in_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_in_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = BUSIO_END_DEFAULT}},
    };
    busio_i2c_obj_t *self = checked_locked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    uint8_t *out, *in;
    size_t out_len = busio_buffer_slice(vals[ARG_out_buffer].u_obj, QN_BUF_READ, vals[ARG_out_start].u_int,
                                        vals[ARG_out_end].u_int, &out);
    size_t in_len = busio_buffer_slice(vals[ARG_in_buffer].u_obj, QN_BUF_WRITE, vals[ARG_in_start].u_int,
                                       vals[ARG_in_end].u_int, &in);
    // Only the input slice must be non-empty; an empty output slice goes on to the port with
    // length 0.
    qn_arg_validate_length_min(in_len, 1, QN_QSTR_in_buffer);
    raise_if_error(
        common_hal_busio_i2c_write_read(self, (uint16_t)vals[ARG_address].u_int, out, out_len, in, in_len));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_then_readfrom_obj, 1, i2c_writeto_then_readfrom);

// deinit and __del__ share one function, and __enter__ returns the object itself, so a with
// statement doesn't take the lock.
static const qn_rom_map_elem_t i2c_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&i2c_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&i2c_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&default___exit___obj)},
    {QN_ROM_QSTR(QN_QSTR_probe), QN_ROM_PTR(&i2c_probe_obj)},
    {QN_ROM_QSTR(QN_QSTR_scan), QN_ROM_PTR(&i2c_scan_obj)},
    {QN_ROM_QSTR(QN_QSTR_try_lock), QN_ROM_PTR(&i2c_try_lock_obj)},
    {QN_ROM_QSTR(QN_QSTR_unlock), QN_ROM_PTR(&i2c_unlock_obj)},
    {QN_ROM_QSTR(QN_QSTR_readfrom_into), QN_ROM_PTR(&i2c_readfrom_into_obj)},
    {QN_ROM_QSTR(QN_QSTR_writeto), QN_ROM_PTR(&i2c_writeto_obj)},
    {QN_ROM_QSTR(QN_QSTR_writeto_then_readfrom), QN_ROM_PTR(&i2c_writeto_then_readfrom_obj)},
};
static QN_DEFINE_CONST_DICT(i2c_locals_dict, i2c_locals_dict_table);

// No accessor flag is needed, as the table holds methods only.
QN_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, QN_QSTR_I2C, QN_TYPE_FLAG_NONE, make_new, i2c_make_new, locals_dict,
                         &i2c_locals_dict);
