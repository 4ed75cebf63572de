// halvern_bus_device.I2CDevice: argument rules, then one helper operation per method.
#include "shared-bindings/halvern_bus_device/I2CDevice.h"
#include "py/argcheck.h"
#include "py/runtime.h"

// Binds a device at one I2C address to scripts: each method unpacks its Python arguments and
// passes them to one common_hal helper, which does the bus work. The constructor checks the
// address, builds the object and, unless told otherwise, probes for the device. Scripts then enter
// a with block, which locks, transfer data through the read and write methods, and leave the
// block, which unlocks. The transfer methods here do not take the lock themselves.
static qn_obj_t i2cdevice_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_i2c, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_device_address, QN_ARG_INT | QN_ARG_REQUIRED, {}},
        {QN_QSTR_probe, QN_ARG_BOOL, {.u_bool = true}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Addresses are 7 bits wide, so 0x7f passes and 0x80 is refused. The check comes before the
    // allocation and makes the cast to uint16_t lossless.
    qn_int_t address = qn_arg_validate_int_range(vals[ARG_device_address].u_int, 0, 0x7f, QN_QSTR_device_address);
    halvern_bus_device_i2cdevice_obj_t *self = qn_obj_malloc(halvern_bus_device_i2cdevice_obj_t, type);
    common_hal_halvern_bus_device_i2cdevice_construct(self, vals[ARG_i2c].u_obj, (uint16_t)address);
    // Probing is on by default. When nothing answers, the helper raises and the caller gets no
    // object; probe=False allows creating the object before the device is present.
    if (vals[ARG_probe].u_bool) {
        common_hal_halvern_bus_device_i2cdevice_probe_for_device(self);
    }
    return QN_OBJ_FROM_PTR(self);
}

static halvern_bus_device_i2cdevice_obj_t *native(qn_obj_t self_in) {
    return (halvern_bus_device_i2cdevice_obj_t *)QN_OBJ_TO_PTR(self_in);
}

// Returns the device itself, so the name bound by the with statement has the transfer methods. If
// the lock raises, Python does not run __exit__, so nothing is unlocked that was not locked.
static qn_obj_t i2cdevice_enter(qn_obj_t self_in) {
    common_hal_halvern_bus_device_i2cdevice_lock(native(self_in));
    return self_in;
}
static QN_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);

static qn_obj_t i2cdevice_exit(size_t n_args, const qn_obj_t *args) {
    common_hal_halvern_bus_device_i2cdevice_unlock(native(args[0]));
    return qn_const_none;
}
// Exactly four arguments: self and the exception type, value and traceback that Python passes to
// __exit__. The last three are ignored, and the None result lets an exception from the block carry
// on.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 4, 4, i2cdevice_exit);

// Shared by readinto and write, which read the parsed values by position: 0 is the buffer, 1 the
// start, 2 the end. Reordering the entries means changing those indexes too.
static const qn_arg_t buffer_args[] = {
    {QN_QSTR_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
    {QN_QSTR_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    {QN_QSTR_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = HALVERN_BUS_DEVICE_END_DEFAULT}},
};

// readinto and write: a buffer with keyword-only bounds.
static qn_obj_t i2cdevice_one_way(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args, bool read) {
    qn_arg_val_t vals[QN_ARRAY_SIZE(buffer_args)];
    // The parser table does not list self, so parsing starts one argument later; self is taken
    // from args[0] below.
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(buffer_args), buffer_args, vals);
    (read ? common_hal_halvern_bus_device_i2cdevice_readinto : common_hal_halvern_bus_device_i2cdevice_write)(
        native(args[0]), vals[0].u_obj, vals[1].u_int, vals[2].u_int);
    return qn_const_none;
}

static qn_obj_t i2cdevice_readinto(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return i2cdevice_one_way(n_args, args, kw_args, true);
}
// The minimum of 1 positional argument guarantees self, so n_args - 1 cannot wrap below zero. A
// missing buffer is left to the argument parser.
static QN_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

static qn_obj_t i2cdevice_write(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return i2cdevice_one_way(n_args, args, kw_args, false);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

static qn_obj_t i2cdevice_write_then_readinto(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // These indexes must stay in the same order as the table below, since the parsed values are
    // read through them.
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_out_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_in_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_out_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_out_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = HALVERN_BUS_DEVICE_END_DEFAULT}},
        {QN_QSTR_in_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_in_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = HALVERN_BUS_DEVICE_END_DEFAULT}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Both buffers and their separate bounds go down in one call, so the helper sees the write and
    // the read as a single operation.
    common_hal_halvern_bus_device_i2cdevice_write_then_readinto(
        native(args[0]), vals[ARG_out_buffer].u_obj, vals[ARG_in_buffer].u_obj, vals[ARG_out_start].u_int,
        vals[ARG_out_end].u_int, vals[ARG_in_start].u_int, vals[ARG_in_end].u_int);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

static const qn_rom_map_elem_t i2cdevice_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&i2cdevice_enter_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&i2cdevice_exit_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&i2cdevice_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&i2cdevice_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_write_then_readinto), QN_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
static QN_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(halvern_bus_device_i2cdevice_type, QN_QSTR_I2CDevice, QN_TYPE_FLAG_NONE, make_new,
                         i2cdevice_make_new, locals_dict, &i2cdevice_locals_dict);
