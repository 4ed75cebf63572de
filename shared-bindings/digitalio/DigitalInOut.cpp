// digitalio.DigitalInOut and the module: argument rules and messages, then one port operation each.
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "py/argcheck.h"
#include "py/enum.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Direction, DriveMode and Pull: constant members printed module-qualified.
static void member_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    kv_enum_obj_print_helper(QN_QSTR_digitalio, print, self, kind);
}
static const kv_enum_obj_t direction_members[] = {
    KV_ENUM_MEMBER(digitalio_direction_type, DIRECTION_INPUT, QN_QSTR_INPUT),
    KV_ENUM_MEMBER(digitalio_direction_type, DIRECTION_OUTPUT, QN_QSTR_OUTPUT),
};
static const kv_enum_obj_t drive_mode_members[] = {
    KV_ENUM_MEMBER(digitalio_drive_mode_type, DRIVE_MODE_PUSH_PULL, QN_QSTR_PUSH_PULL),
    KV_ENUM_MEMBER(digitalio_drive_mode_type, DRIVE_MODE_OPEN_DRAIN, QN_QSTR_OPEN_DRAIN),
};
static const kv_enum_obj_t pull_members[] = {
    KV_ENUM_MEMBER(digitalio_pull_type, PULL_UP, QN_QSTR_UP),
    KV_ENUM_MEMBER(digitalio_pull_type, PULL_DOWN, QN_QSTR_DOWN),
};
static const qn_rom_map_elem_t direction_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_INPUT), QN_ROM_PTR(&direction_members[0])},
    {QN_ROM_QSTR(QN_QSTR_OUTPUT), QN_ROM_PTR(&direction_members[1])},
};
static QN_DEFINE_CONST_DICT(direction_locals, direction_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(digitalio_direction_type, QN_QSTR_Direction, QN_TYPE_FLAG_NONE, print, member_print,
                         locals_dict, &direction_locals);
static const qn_rom_map_elem_t drive_mode_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_PUSH_PULL), QN_ROM_PTR(&drive_mode_members[0])},
    {QN_ROM_QSTR(QN_QSTR_OPEN_DRAIN), QN_ROM_PTR(&drive_mode_members[1])},
};
static QN_DEFINE_CONST_DICT(drive_mode_locals, drive_mode_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(digitalio_drive_mode_type, QN_QSTR_DriveMode, QN_TYPE_FLAG_NONE, print, member_print,
                         locals_dict, &drive_mode_locals);
static const qn_rom_map_elem_t pull_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_UP), QN_ROM_PTR(&pull_members[0])},
    {QN_ROM_QSTR(QN_QSTR_DOWN), QN_ROM_PTR(&pull_members[1])},
};
static QN_DEFINE_CONST_DICT(pull_locals, pull_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, QN_QSTR_Pull, QN_TYPE_FLAG_NONE, print, member_print, locals_dict,
                         &pull_locals);

qn_obj_t digitalio_direction_obj(digitalio_direction_t direction) {
    return QN_OBJ_FROM_PTR(&direction_members[direction == DIRECTION_OUTPUT]);
}
qn_obj_t digitalio_drive_mode_obj(digitalio_drive_mode_t drive_mode) {
    return QN_OBJ_FROM_PTR(&drive_mode_members[drive_mode == DRIVE_MODE_OPEN_DRAIN]);
}
qn_obj_t digitalio_pull_obj(digitalio_pull_t pull) {
    return pull == PULL_NONE ? qn_const_none : QN_OBJ_FROM_PTR(&pull_members[pull == PULL_DOWN]);
}
digitalio_pull_t digitalio_pull_from_obj(qn_obj_t obj) {
    if (obj == qn_const_none) {
        return PULL_NONE;
    }
    qn_arg_validate_type_or_none(obj, &digitalio_pull_type, QN_QSTR_pull);
    return (digitalio_pull_t)((const kv_enum_obj_t *)QN_OBJ_TO_PTR(obj))->value;
}
static digitalio_drive_mode_t drive_mode_from_obj(qn_obj_t obj) {
    if (!qn_obj_is_type(obj, &digitalio_drive_mode_type)) {
        qn_arg_error_invalid(QN_QSTR_drive_mode);
    }
    return (digitalio_drive_mode_t)((const kv_enum_obj_t *)QN_OBJ_TO_PTR(obj))->value;
}

void digitalinout_raise_result(digitalinout_result_t result) {
    if (result == DIGITALINOUT_PIN_BUSY) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q in use"), QN_QSTR_Pin);
    } else if (result == DIGITALINOUT_INVALID_PULL) {
        qn_arg_error_invalid(QN_QSTR_pull);
    }
}

static digitalio_digitalinout_obj_t *checked(qn_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = (digitalio_digitalinout_obj_t *)QN_OBJ_TO_PTR(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A construction that fails (controller not ready, configuration refused, registry full) raises here
// rather than handing back an object without a pin.
static qn_obj_t digitalinout_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(args[0], QN_QSTR_pin);
    common_hal_digitalio_validate_pin(args[0]);
    digitalio_digitalinout_obj_t *self = (digitalio_digitalinout_obj_t *)qn_obj_malloc_with_finaliser_helper(
        common_hal_digitalio_digitalinout_size(), &digitalio_digitalinout_type);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_construct(self, pin));
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t digitalinout_deinit(qn_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit((digitalio_digitalinout_obj_t *)QN_OBJ_TO_PTR(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(digitalinout_deinit_obj, digitalinout_deinit);

static qn_obj_t digitalinout_switch_to_output(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_value, ARG_drive_mode };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_value, QN_ARG_BOOL, {.u_bool = false}},
        {QN_QSTR_drive_mode, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_PTR(&drive_mode_members[0])}},
    };
    digitalio_digitalinout_obj_t *self = checked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_switch_to_output(
        self, vals[ARG_value].u_bool, drive_mode_from_obj(vals[ARG_drive_mode].u_obj)));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_output_obj, 1, digitalinout_switch_to_output);

static qn_obj_t digitalinout_switch_to_input(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    static const qn_arg_t allowed[] = {{QN_QSTR_pull, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}}};
    digitalio_digitalinout_obj_t *self = checked(args[0]);
    qn_arg_val_t pull;
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, 1, allowed, &pull);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_switch_to_input(self, digitalio_pull_from_obj(pull.u_obj)));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(digitalinout_switch_to_input_obj, 1, digitalinout_switch_to_input);

static qn_obj_t digitalinout_get_direction(qn_obj_t self_in) {
    return digitalio_direction_obj(common_hal_digitalio_digitalinout_get_direction(checked(self_in)));
}
static qn_obj_t digitalinout_set_direction(qn_obj_t self_in, qn_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    digitalinout_result_t result;
    if (value == QN_OBJ_FROM_PTR(&direction_members[DIRECTION_INPUT])) {
        result = common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE);
    } else if (value == QN_OBJ_FROM_PTR(&direction_members[DIRECTION_OUTPUT])) {
        result = common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL);
    } else {
        qn_arg_error_invalid(QN_QSTR_direction);
    }
    digitalinout_raise_result(result);
    return qn_const_none;
}

static qn_obj_t digitalinout_get_value(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_digitalio_digitalinout_get_value(checked(self_in)));
}
static qn_obj_t digitalinout_set_value(qn_obj_t self_in, qn_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        qn_raise_AttributeError(QN_ERROR_TEXT("Cannot set value when direction is input."));
    }
    common_hal_digitalio_digitalinout_set_value(self, qn_obj_is_true(value));
    return qn_const_none;
}

static digitalio_digitalinout_obj_t *checked_output(qn_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        qn_raise_AttributeError(QN_ERROR_TEXT("Drive mode not used when direction is input."));
    }
    return self;
}
static qn_obj_t digitalinout_get_drive_mode(qn_obj_t self_in) {
    return digitalio_drive_mode_obj(common_hal_digitalio_digitalinout_get_drive_mode(checked_output(self_in)));
}
static qn_obj_t digitalinout_set_drive_mode(qn_obj_t self_in, qn_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked_output(self_in);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode_from_obj(value)));
    return qn_const_none;
}

static digitalio_digitalinout_obj_t *checked_input(qn_obj_t self_in) {
    digitalio_digitalinout_obj_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        qn_raise_AttributeError(QN_ERROR_TEXT("Pull not used when direction is output."));
    }
    return self;
}
static qn_obj_t digitalinout_get_pull(qn_obj_t self_in) {
    return digitalio_pull_obj(common_hal_digitalio_digitalinout_get_pull(checked_input(self_in)));
}
// A pull the line refuses raises "Invalid pull" rather than being dropped.
static qn_obj_t digitalinout_set_pull(qn_obj_t self_in, qn_obj_t value) {
    digitalio_digitalinout_obj_t *self = checked_input(self_in);
    digitalinout_raise_result(common_hal_digitalio_digitalinout_set_pull(self, digitalio_pull_from_obj(value)));
    return qn_const_none;
}

KV_READ_WRITE_PROPERTY(digitalinout_direction, digitalinout_get_direction, digitalinout_set_direction);
KV_READ_WRITE_PROPERTY(digitalinout_value, digitalinout_get_value, digitalinout_set_value);
KV_READ_WRITE_PROPERTY(digitalinout_drive_mode, digitalinout_get_drive_mode, digitalinout_set_drive_mode);
KV_READ_WRITE_PROPERTY(digitalinout_pull, digitalinout_get_pull, digitalinout_set_pull);

static const qn_rom_map_elem_t digitalinout_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&digitalinout_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&digitalinout_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&default___exit___obj)},
    {QN_ROM_QSTR(QN_QSTR_switch_to_output), QN_ROM_PTR(&digitalinout_switch_to_output_obj)},
    {QN_ROM_QSTR(QN_QSTR_switch_to_input), QN_ROM_PTR(&digitalinout_switch_to_input_obj)},
    {QN_ROM_QSTR(QN_QSTR_direction), QN_ROM_PTR(&digitalinout_direction_obj)},
    {QN_ROM_QSTR(QN_QSTR_value), QN_ROM_PTR(&digitalinout_value_obj)},
    {QN_ROM_QSTR(QN_QSTR_drive_mode), QN_ROM_PTR(&digitalinout_drive_mode_obj)},
    {QN_ROM_QSTR(QN_QSTR_pull), QN_ROM_PTR(&digitalinout_pull_obj)},
};
static QN_DEFINE_CONST_DICT(digitalinout_locals_dict, digitalinout_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, QN_QSTR_DigitalInOut, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         digitalinout_make_new, locals_dict, &digitalinout_locals_dict);

static const qn_rom_map_elem_t digitalio_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_digitalio)},
    {QN_ROM_QSTR(QN_QSTR_DigitalInOut), QN_ROM_PTR(&digitalio_digitalinout_type)},
    {QN_ROM_QSTR(QN_QSTR_Direction), QN_ROM_PTR(&digitalio_direction_type)},
    {QN_ROM_QSTR(QN_QSTR_DriveMode), QN_ROM_PTR(&digitalio_drive_mode_type)},
    {QN_ROM_QSTR(QN_QSTR_Pull), QN_ROM_PTR(&digitalio_pull_type)},
};
QN_DEFINE_MODULE(qn_module_digitalio, digitalio_module_globals_table);
