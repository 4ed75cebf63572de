// i2cdisplaybus.I2CDisplayBus and its module: argument rules and messages; the object lives in the
// display-bus slot.
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include <string.h>
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/shared/background_callback.h"

// Lets scripts create an I2C display bus, pulse its reset line and send it commands. The
// constructor checks its arguments, then claims a display-bus slot and builds the object inside
// that slot instead of allocating it on the heap. Sending packs the command and data into one
// buffer, waits until a transaction can begin, sends and ends the transaction. The module table at
// the end exports the class.
static qn_obj_t i2cdisplaybus_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_i2c_bus, ARG_device_address, ARG_reset };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_i2c_bus, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_device_address, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_reset, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    const mcu_pin_obj_t *reset = validate_obj_is_free_pin_or_none(vals[ARG_reset].u_obj, QN_QSTR_reset);
    qn_obj_t i2c = qn_arg_validate_type(vals[ARG_i2c_bus].u_obj, &busio_i2c_type, QN_QSTR_i2c_bus);
    qn_int_t address = qn_arg_validate_int_range(vals[ARG_device_address].u_int, 0, 127, QN_QSTR_device_address);
    // An I2C object keeps its type after deinit, so the type check alone would let a released bus
    // through.
    if (common_hal_busio_i2c_deinited((busio_i2c_obj_t *)QN_OBJ_TO_PTR(i2c))) {
        raise_deinited_error();
    }
    // The slot is claimed after the argument checks, so a wrong pin, bus or address does not use
    // one up.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    i2cdisplaybus_i2cdisplaybus_obj_t *self = &slot->i2cdisplay_bus;
    common_hal_i2cdisplaybus_i2cdisplaybus_construct(self, (busio_i2c_obj_t *)QN_OBJ_TO_PTR(i2c), (uint16_t)address,
                                                     reset);
    // Set once construct has returned; if construct raises, this assignment is not reached.
    self->base.type = &i2cdisplaybus_i2cdisplaybus_type;
    return QN_OBJ_FROM_PTR(self);
}

// The helper reports false when the bus was made without a reset pin, and that becomes a
// RuntimeError for the script.
static qn_obj_t i2cdisplaybus_reset(qn_obj_t self_in) {
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_reset(self_in)) {
        qn_raise_RuntimeError_varg(QN_ERROR_TEXT("No %q pin"), QN_QSTR_reset);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(i2cdisplaybus_reset_obj, i2cdisplaybus_reset);

// send(command, data): one command message of the command byte followed by the data bytes.
static qn_obj_t i2cdisplaybus_send(qn_obj_t self, qn_obj_t command_obj, qn_obj_t data_obj) {
    // Rejects values outside one byte, so 256 raises instead of being cut to 0 by the cast.
    uint8_t command = (uint8_t)qn_arg_validate_int_range(qn_obj_get_int(command_obj), 0, 255, QN_QSTR_command);
    qn_buffer_info_t data;
    qn_get_buffer_raise(data_obj, &data, QN_BUF_READ);
    // Allocated before the transaction begins, so running out of memory raises while the bus is
    // not yet held. Three data bytes give a packet of 4; empty data gives a packet of the command
    // alone.
    uint8_t *packet = m_new(uint8_t, data.len + 1);
    packet[0] = command;
    memcpy(packet + 1, data.buf, data.len);
    // The bus may be busy, so the wait keeps background work running and handles pending
    // exceptions, which lets an interrupt break out of the loop. No transaction is open at that
    // point, so none has to be ended.
    while (!common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(self)) {
        background_callback_run_all();
        qn_handle_pending(QN_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
    // The command and its data go out in a single send. The length is the data length plus 1 for
    // the command byte.
    common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, packet,
                                                (uint32_t)data.len + 1);
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(self);
    m_free(packet);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_3(i2cdisplaybus_send_obj, i2cdisplaybus_send);

static const qn_rom_map_elem_t i2cdisplaybus_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_reset), QN_ROM_PTR(&i2cdisplaybus_reset_obj)},
    {QN_ROM_QSTR(QN_QSTR_send), QN_ROM_PTR(&i2cdisplaybus_send_obj)},
};
static QN_DEFINE_CONST_DICT(i2cdisplaybus_locals, i2cdisplaybus_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(i2cdisplaybus_i2cdisplaybus_type, QN_QSTR_I2CDisplayBus, QN_TYPE_FLAG_NONE, make_new,
                         i2cdisplaybus_make_new, locals_dict, &i2cdisplaybus_locals);

static const qn_rom_map_elem_t i2cdisplaybus_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_i2cdisplaybus)},
    {QN_ROM_QSTR(QN_QSTR_I2CDisplayBus), QN_ROM_PTR(&i2cdisplaybus_i2cdisplaybus_type)},
};
QN_DEFINE_MODULE(qn_module_i2cdisplaybus, i2cdisplaybus_module_globals_table);
