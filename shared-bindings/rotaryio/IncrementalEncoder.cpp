// rotaryio.IncrementalEncoder and the module: argument rules and messages, then one port operation each.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// A divisor outside one signed byte's positive range would wrap into a decoder that never counts.
static qn_int_t validate_divisor(qn_int_t divisor) { return qn_arg_validate_int_range(divisor, 1, 127, QN_QSTR_divisor); }

// The position and divisor accessors come through here first, so a deinitialised encoder raises
// before the port reads or changes its state.
static rotaryio_incrementalencoder_obj_t *checked(qn_obj_t self_in) {
    rotaryio_incrementalencoder_obj_t *self = (rotaryio_incrementalencoder_obj_t *)QN_OBJ_TO_PTR(self_in);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static qn_obj_t incrementalencoder_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw,
                                            const qn_obj_t *args) {
    // The order must match the allowed table, since these values index the parsed results.
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_pin_a, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_pin_b, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_divisor, QN_ARG_INT, {.u_int = 4}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Pins and divisor are all validated before anything is allocated or claimed, so a bad
    // argument leaves nothing to undo.
    const mcu_pin_obj_t *pin_a = validate_obj_is_free_pin(vals[ARG_pin_a].u_obj, QN_QSTR_pin_a);
    const mcu_pin_obj_t *pin_b = validate_obj_is_free_pin(vals[ARG_pin_b].u_obj, QN_QSTR_pin_b);
    // Neither pin has been claimed yet, so one free pin passed twice gets through both checks
    // above; only this comparison catches it.
    if (pin_a == pin_b) {
        raise_ValueError_invalid_pins();
    }
    qn_int_t divisor = validate_divisor(vals[ARG_divisor].u_int);
    // The port's struct is only declared here, not defined, so sizeof cannot be used and the port
    // supplies the size. Allocating with a finaliser lets the collector run __del__ and release
    // the pins of a forgotten encoder.
    rotaryio_incrementalencoder_obj_t *self = (rotaryio_incrementalencoder_obj_t *)qn_obj_malloc_with_finaliser_helper(
        common_hal_rotaryio_incrementalencoder_size(), &rotaryio_incrementalencoder_type);
    // If this raises, the port has kept no claim on the pins, and the half-made object is never
    // returned to Python.
    common_hal_rotaryio_incrementalencoder_construct(self, pin_a, pin_b);
    common_hal_rotaryio_incrementalencoder_set_divisor(self, divisor);
    return QN_OBJ_FROM_PTR(self);
}

// Does not go through checked, so a second call raises no deinitialised error here. An explicit
// deinit may be followed by the finaliser on the same object, so the port function must tolerate
// repeated calls.
static qn_obj_t incrementalencoder_deinit(qn_obj_t self_in) {
    common_hal_rotaryio_incrementalencoder_deinit((rotaryio_incrementalencoder_obj_t *)QN_OBJ_TO_PTR(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(incrementalencoder_deinit_obj, incrementalencoder_deinit);

static qn_obj_t incrementalencoder_get_position(qn_obj_t self_in) {
    return qn_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(checked(self_in)));
}
static qn_obj_t incrementalencoder_set_position(qn_obj_t self_in, qn_obj_t value) {
    // The encoder is checked before value is converted, so on a deinitialised encoder that error
    // is raised even if value is not an integer.
    rotaryio_incrementalencoder_obj_t *self = checked(self_in);
    common_hal_rotaryio_incrementalencoder_set_position(self, qn_obj_get_int(value));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(incrementalencoder_position, incrementalencoder_get_position, incrementalencoder_set_position);

static qn_obj_t incrementalencoder_get_divisor(qn_obj_t self_in) {
    return qn_obj_new_int(common_hal_rotaryio_incrementalencoder_get_divisor(checked(self_in)));
}
static qn_obj_t incrementalencoder_set_divisor(qn_obj_t self_in, qn_obj_t value) {
    rotaryio_incrementalencoder_obj_t *self = checked(self_in);
    // Applies the constructor's range, so 0 or 128 raises and the old divisor stays in force.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, validate_divisor(qn_obj_get_int(value)));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(incrementalencoder_divisor, incrementalencoder_get_divisor, incrementalencoder_set_divisor);

// deinit and __del__ name the same function, so explicit release and collection take one path.
// __enter__ hands back the encoder itself for use in a with statement.
static const qn_rom_map_elem_t incrementalencoder_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&incrementalencoder_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&incrementalencoder_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&default___exit___obj)},
    {QN_ROM_QSTR(QN_QSTR_position), QN_ROM_PTR(&incrementalencoder_position_obj)},
    {QN_ROM_QSTR(QN_QSTR_divisor), QN_ROM_PTR(&incrementalencoder_divisor_obj)},
};
static QN_DEFINE_CONST_DICT(incrementalencoder_locals_dict, incrementalencoder_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, QN_QSTR_IncrementalEncoder, QN_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, incrementalencoder_make_new, locals_dict, &incrementalencoder_locals_dict);

// Besides its name, the module holds only the encoder class.
static const qn_rom_map_elem_t rotaryio_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_rotaryio)},
    {QN_ROM_QSTR(QN_QSTR_IncrementalEncoder), QN_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
QN_DEFINE_MODULE(qn_module_rotaryio, rotaryio_module_globals_table);
