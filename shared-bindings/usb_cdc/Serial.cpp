// usb_cdc.Serial: the stream methods over its stream protocol, in_waiting and out_waiting, the buffer
// resets, timeout and write_timeout (None stored as -1), connected.
#include "py/argcheck.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/util.h"
#include "shared-module/usb_cdc/Serial.h"

static usb_cdc_serial_obj_t *self_of(qn_obj_t self_in) { return (usb_cdc_serial_obj_t *)QN_OBJ_TO_PTR(self_in); }

static qn_uint_t serial_read(qn_obj_t self_in, void *buf, qn_uint_t size, int *errcode) {
    return size == 0 ? 0 : common_hal_usb_cdc_serial_read(self_of(self_in), (uint8_t *)buf, size);
}

static qn_uint_t serial_write(qn_obj_t self_in, const void *buf, qn_uint_t size, int *errcode) {
    return common_hal_usb_cdc_serial_write(self_of(self_in), (const uint8_t *)buf, size);
}

static qn_uint_t serial_ioctl(qn_obj_t self_in, qn_uint_t request, uintptr_t arg, int *errcode) {
    usb_cdc_serial_obj_t *self = self_of(self_in);
    if (request == QN_STREAM_POLL) {
        qn_uint_t ready = 0;
        if ((arg & QN_STREAM_POLL_RD) && common_hal_usb_cdc_serial_get_in_waiting(self) > 0) {
            ready |= QN_STREAM_POLL_RD;
        }
        if ((arg & QN_STREAM_POLL_WR) && common_hal_usb_cdc_serial_ready_to_tx(self)) {
            ready |= QN_STREAM_POLL_WR;
        }
        return ready;
    }
    if (request == QN_STREAM_FLUSH) {
        return 0;
    }
    *errcode = QN_EINVAL;
    return QN_STREAM_ERROR;
}

static qn_obj_t serial_get_in_waiting(qn_obj_t self_in) {
    return qn_obj_new_int_from_uint(common_hal_usb_cdc_serial_get_in_waiting(self_of(self_in)));
}
KV_READ_ONLY_PROPERTY(serial_in_waiting, serial_get_in_waiting);

static qn_obj_t serial_get_out_waiting(qn_obj_t self_in) {
    return qn_obj_new_int_from_uint(common_hal_usb_cdc_serial_get_out_waiting(self_of(self_in)));
}
KV_READ_ONLY_PROPERTY(serial_out_waiting, serial_get_out_waiting);

static qn_obj_t serial_get_connected(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_usb_cdc_serial_get_connected(self_of(self_in)));
}
KV_READ_ONLY_PROPERTY(serial_connected, serial_get_connected);

static qn_obj_t timeout_obj(qn_float_t seconds) { return seconds < 0 ? qn_const_none : qn_obj_new_float(seconds); }

static qn_float_t timeout_arg(qn_obj_t value, qstr name) {
    return value == qn_const_none ? -1 : qn_arg_validate_obj_float_non_negative(value, 0, name);
}

static qn_obj_t serial_get_timeout(qn_obj_t self_in) { return timeout_obj(self_of(self_in)->timeout); }
static qn_obj_t serial_set_timeout(qn_obj_t self_in, qn_obj_t value) {
    self_of(self_in)->timeout = timeout_arg(value, QN_QSTR_timeout);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(serial_timeout, serial_get_timeout, serial_set_timeout);

static qn_obj_t serial_get_write_timeout(qn_obj_t self_in) { return timeout_obj(self_of(self_in)->write_timeout); }
static qn_obj_t serial_set_write_timeout(qn_obj_t self_in, qn_obj_t value) {
    self_of(self_in)->write_timeout = timeout_arg(value, QN_QSTR_write_timeout);
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(serial_write_timeout, serial_get_write_timeout, serial_set_write_timeout);

static qn_obj_t serial_reset_input_buffer(qn_obj_t self_in) {
    common_hal_usb_cdc_serial_reset_input_buffer(self_of(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);

// Output is not buffered on the board's side: nothing to discard.
static qn_obj_t serial_reset_output_buffer(qn_obj_t self_in) { return qn_const_none; }
static QN_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

static const qn_rom_map_elem_t serial_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_read), QN_ROM_PTR(&qn_stream_read_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&qn_stream_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_readline), QN_ROM_PTR(&qn_stream_unbuffered_readline_obj)},
    {QN_ROM_QSTR(QN_QSTR_readlines), QN_ROM_PTR(&qn_stream_unbuffered_readlines_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&qn_stream_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_flush), QN_ROM_PTR(&qn_stream_flush_obj)},
    {QN_ROM_QSTR(QN_QSTR_in_waiting), QN_ROM_PTR(&serial_in_waiting_obj)},
    {QN_ROM_QSTR(QN_QSTR_out_waiting), QN_ROM_PTR(&serial_out_waiting_obj)},
    {QN_ROM_QSTR(QN_QSTR_reset_input_buffer), QN_ROM_PTR(&serial_reset_input_buffer_obj)},
    {QN_ROM_QSTR(QN_QSTR_reset_output_buffer), QN_ROM_PTR(&serial_reset_output_buffer_obj)},
    {QN_ROM_QSTR(QN_QSTR_timeout), QN_ROM_PTR(&serial_timeout_obj)},
    {QN_ROM_QSTR(QN_QSTR_write_timeout), QN_ROM_PTR(&serial_write_timeout_obj)},
    {QN_ROM_QSTR(QN_QSTR_connected), QN_ROM_PTR(&serial_connected_obj)},
};
static QN_DEFINE_CONST_DICT(serial_locals, serial_locals_table);

static const qn_stream_p_t serial_stream_p = {QN_QSTR_protocol_stream, 0, 1, 0, 0, serial_read, serial_write, serial_ioctl};

QN_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, QN_QSTR_Serial, QN_TYPE_FLAG_SPECIAL_ACCESSORS | QN_TYPE_FLAG_ITER_NEXT,
                         iter, (const void *)qn_stream_unbuffered_iter, protocol, &serial_stream_p, locals_dict,
                         &serial_locals);
