// fourwire.FourWire and its module: argument rules and messages; the object lives in the display-bus slot.
#include "shared-bindings/fourwire/FourWire.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/background_callback.h"

// Creates a four-wire SPI display bus and lets Python reset it or send commands over it. The
// constructor validates its arguments before it takes a display-bus slot, and the object it
// returns points into that slot. Sending puts a command byte and its data into one transaction,
// after waiting until the bus can be claimed. The tables at the end expose the two methods on the
// class and the class in its module.
static qn_obj_t fourwire_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_spi_bus, ARG_command, ARG_chip_select, ARG_reset, ARG_baudrate, ARG_polarity, ARG_phase };
    // Only spi_bus is required. The three pins default to None, which the pin checks below let
    // through, so a bus can be requested without them.
    static const qn_arg_t allowed[] = {
        {QN_QSTR_spi_bus, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_command, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_chip_select, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_reset, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_baudrate, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 24000000}},
        {QN_QSTR_polarity, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_phase, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t spi = qn_arg_validate_type(vals[ARG_spi_bus].u_obj, &busio_spi_type, QN_QSTR_spi_bus);
    const mcu_pin_obj_t *command = validate_obj_is_free_pin_or_none(vals[ARG_command].u_obj, QN_QSTR_command);
    const mcu_pin_obj_t *chip_select =
        validate_obj_is_free_pin_or_none(vals[ARG_chip_select].u_obj, QN_QSTR_chip_select);
    const mcu_pin_obj_t *reset = validate_obj_is_free_pin_or_none(vals[ARG_reset].u_obj, QN_QSTR_reset);
    qn_int_t baudrate = qn_arg_validate_int_min(vals[ARG_baudrate].u_int, 1, QN_QSTR_baudrate);
    qn_int_t polarity = qn_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, QN_QSTR_polarity);
    qn_int_t phase = qn_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, QN_QSTR_phase);
    // Tested before a slot is claimed, so a released SPI bus does not use one up.
    if (common_hal_busio_spi_deinited((busio_spi_obj_t *)QN_OBJ_TO_PTR(spi))) {
        raise_deinited_error();
    }
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    fourwire_fourwire_obj_t *self = &slot->fourwire_bus;
    common_hal_fourwire_fourwire_construct(self, (busio_spi_obj_t *)QN_OBJ_TO_PTR(spi), command, chip_select, reset,
                                           (uint32_t)baudrate, (uint8_t)polarity, (uint8_t)phase);
    // The type is set after construct returns, so this function gives the slot its Python identity
    // only once the bus has been set up.
    self->base.type = &fourwire_fourwire_type;
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t fourwire_reset(qn_obj_t self_in) {
    // A false result becomes an error, so Python code does not mistake a reset that did not happen
    // for a real one.
    if (!common_hal_fourwire_fourwire_reset(self_in)) {
        qn_raise_RuntimeError_varg(QN_ERROR_TEXT("No %q pin"), QN_QSTR_reset);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(fourwire_reset_obj, fourwire_reset);

static qn_obj_t fourwire_send(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_command, ARG_data, ARG_toggle_every_byte };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_command, QN_ARG_INT | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_data, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_toggle_every_byte, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    // args[0] is the instance, so parsing starts one place further on with one argument fewer.
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // The range check makes the cast lossless: 255 passes, while 256 raises and is not sent as 0.
    uint8_t command = (uint8_t)qn_arg_validate_int_range(vals[ARG_command].u_int, 0, 255, QN_QSTR_command);
    qn_buffer_info_t data;
    // Getting the buffer before the transaction starts means that a bad data argument cannot leave
    // the bus claimed.
    qn_get_buffer_raise(vals[ARG_data].u_obj, &data, QN_BUF_READ);
    display_chip_select_behavior_t cs =
        vals[ARG_toggle_every_byte].u_bool ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    qn_obj_t self = args[0];
    // The wait keeps background work running and lets a pending exception, such as a keyboard
    // interrupt, break the loop. This call has not claimed the bus at that point, so leaving here
    // needs no matching end call.
    while (!common_hal_fourwire_fourwire_begin_transaction(self)) {
        background_callback_run_all();
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
    // The command byte goes first and the data second, with the same chip-select behaviour for
    // both. Data may be empty; the second call is then made with a length of 0.
    common_hal_fourwire_fourwire_send(self, DISPLAY_COMMAND, cs, &command, 1);
    common_hal_fourwire_fourwire_send(self, DISPLAY_DATA, cs, (const uint8_t *)data.buf, (uint32_t)data.len);
    // Pairs with the begin call that succeeded above; without it the transaction would stay open.
    common_hal_fourwire_fourwire_end_transaction(self);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(fourwire_send_obj, 1, fourwire_send);

static const qn_rom_map_elem_t fourwire_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_reset), QN_ROM_PTR(&fourwire_reset_obj)},
    {QN_ROM_QSTR(QN_QSTR_send), QN_ROM_PTR(&fourwire_send_obj)},
};
static QN_DEFINE_CONST_DICT(fourwire_locals, fourwire_locals_table);

// The table holds only methods, so the type goes without the accessor flag that the displayio
// classes with properties carry.
QN_DEFINE_CONST_OBJ_TYPE(fourwire_fourwire_type, QN_QSTR_FourWire, QN_TYPE_FLAG_NONE, make_new, fourwire_make_new,
                         locals_dict, &fourwire_locals);

static const qn_rom_map_elem_t fourwire_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_fourwire)},
    {QN_ROM_QSTR(QN_QSTR_FourWire), QN_ROM_PTR(&fourwire_fourwire_type)},
};
QN_DEFINE_MODULE(qn_module_fourwire, fourwire_module_globals_table);
