// busio.UART and busio.UART.Parity: argument rules and messages, the stream protocol over the port's read
// and write, then one port operation per Python operation.
#include "shared-bindings/busio/UART.h"
#include <math.h>
#include "py/argcheck.h"
#include "py/enum.h"
#include "py/objexcept.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/util.h"

static void parity_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    qn_printf(print, "%q.%q.%q.%q", QN_QSTR_busio, QN_QSTR_UART, QN_QSTR_Parity,
              (qstr)((const kv_enum_obj_t *)QN_OBJ_TO_PTR(self))->name);
}
static const kv_enum_obj_t parity_members[] = {
    KV_ENUM_MEMBER(busio_uart_parity_type, BUSIO_UART_PARITY_ODD, QN_QSTR_ODD),
    KV_ENUM_MEMBER(busio_uart_parity_type, BUSIO_UART_PARITY_EVEN, QN_QSTR_EVEN),
};
static const qn_rom_map_elem_t parity_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_ODD), QN_ROM_PTR(&parity_members[0])},
    {QN_ROM_QSTR(QN_QSTR_EVEN), QN_ROM_PTR(&parity_members[1])},
};
static QN_DEFINE_CONST_DICT(parity_locals, parity_locals_table);
QN_DEFINE_CONST_OBJ_TYPE(busio_uart_parity_type, QN_QSTR_Parity, QN_TYPE_FLAG_NONE, print, parity_print, locals_dict,
                         &parity_locals);

// The native part of a UART or of an instance of a Python subclass; the deinitialised check.
static busio_uart_obj_t *native_uart(qn_obj_t self_in) {
    qn_obj_t native = qn_obj_cast_to_native_base(self_in, &busio_uart_type);
    if (native == QN_NULL_OBJ) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("Must be a %q subclass."), QN_QSTR_UART);
    }
    qn_obj_assert_native_inited(native);
    return (busio_uart_obj_t *)QN_OBJ_TO_PTR(native);
}
static busio_uart_obj_t *checked(qn_obj_t self_in) {
    busio_uart_obj_t *self = native_uart(self_in);
    if (common_hal_busio_uart_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A timeout in seconds, 0 up to (but not including) 101; its integer digits alone would be 0 for -0.5, so
// negative and NaN values are refused first (they would mean an unbounded wait).
static qn_float_t validate_timeout(qn_obj_t obj) {
    qn_float_t timeout = qn_arg_validate_type_float(obj, QN_QSTR_timeout);
    if (!(timeout >= 0) || timeout >= 101) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be %d-%d"), QN_QSTR_timeout, 0, 100);
    }
    return timeout;
}

static uint32_t validate_baudrate(qn_int_t baudrate) {
    return (uint32_t)qn_arg_validate_int_range(baudrate, 1, 0x7fffffff, QN_QSTR_baudrate);
}

static qn_obj_t uart_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum {
        ARG_tx, ARG_rx, ARG_baudrate, ARG_bits, ARG_parity, ARG_stop, ARG_timeout, ARG_receiver_buffer_size,
        ARG_rts, ARG_cts, ARG_rs485_dir, ARG_rs485_invert,
    };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_tx, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_rx, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_baudrate, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 9600}},
        {QN_QSTR_bits, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 8}},
        {QN_QSTR_parity, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_stop, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_timeout, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_INT(1)}},
        {QN_QSTR_receiver_buffer_size, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 64}},
        {QN_QSTR_rts, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_cts, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_rs485_dir, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_rs485_invert, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);

    const mcu_pin_obj_t *rx = validate_obj_is_free_pin_or_none(vals[ARG_rx].u_obj, QN_QSTR_rx);
    const mcu_pin_obj_t *tx = validate_obj_is_free_pin_or_none(vals[ARG_tx].u_obj, QN_QSTR_tx);
    const mcu_pin_obj_t *rts = validate_obj_is_free_pin_or_none(vals[ARG_rts].u_obj, QN_QSTR_rts);
    const mcu_pin_obj_t *cts = validate_obj_is_free_pin_or_none(vals[ARG_cts].u_obj, QN_QSTR_cts);
    const mcu_pin_obj_t *rs485_dir = validate_obj_is_free_pin_or_none(vals[ARG_rs485_dir].u_obj, QN_QSTR_rs485_dir);
    // Pins that are given must all differ.
    if (tx != nullptr) {
        if (tx == rx || tx == rts || tx == cts || tx == rs485_dir) {
            raise_ValueError_invalid_pins();
        }
    } else if (rx == nullptr) {
        qn_raise_ValueError(QN_ERROR_TEXT("tx and rx cannot both be None"));
    }
    if (rx != nullptr && (rx == rts || rx == cts || rx == rs485_dir)) {
        raise_ValueError_invalid_pins();
    }
    if (rts != nullptr && (rts == cts || rts == rs485_dir)) {
        raise_ValueError_invalid_pins();
    }
    if (cts != nullptr && cts == rs485_dir) {
        raise_ValueError_invalid_pins();
    }
    uint8_t bits = (uint8_t)qn_arg_validate_int_range(vals[ARG_bits].u_int, 5, 9, QN_QSTR_bits);
    uint16_t buffer_size = (uint16_t)qn_arg_validate_int_range(vals[ARG_receiver_buffer_size].u_int, 1, 65535,
                                                               QN_QSTR_receiver_buffer_size);
    busio_uart_parity_t parity = BUSIO_UART_PARITY_NONE;
    if (vals[ARG_parity].u_obj == QN_OBJ_FROM_PTR(&parity_members[1])) {
        parity = BUSIO_UART_PARITY_EVEN;
    } else if (vals[ARG_parity].u_obj == QN_OBJ_FROM_PTR(&parity_members[0])) {
        parity = BUSIO_UART_PARITY_ODD;
    }
    uint8_t stop = (uint8_t)qn_arg_validate_int_range(vals[ARG_stop].u_int, 1, 2, QN_QSTR_stop);
    qn_float_t timeout = validate_timeout(vals[ARG_timeout].u_obj);
    uint32_t baudrate = validate_baudrate(vals[ARG_baudrate].u_int);

    busio_uart_obj_t *self =
        (busio_uart_obj_t *)qn_obj_malloc_with_finaliser_helper(common_hal_busio_uart_size(), &busio_uart_type);
    common_hal_busio_uart_construct(self, tx, rx, rts, cts, rs485_dir, vals[ARG_rs485_invert].u_bool, baudrate, bits,
                                    parity, stop, timeout, buffer_size, nullptr, false);
    return QN_OBJ_FROM_PTR(self);
}

static qn_obj_t uart_deinit(qn_obj_t self_in) {
    common_hal_busio_uart_deinit(native_uart(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(uart_deinit_obj, uart_deinit);

// The stream protocol: byte-oriented reads that return what arrived within the timeout.
static qn_uint_t uart_stream_read(qn_obj_t self_in, void *buf, qn_uint_t size, int *errcode) {
    busio_uart_obj_t *self = checked(self_in);
    return size == 0 ? 0 : common_hal_busio_uart_read(self, (uint8_t *)buf, size);
}
static qn_uint_t uart_stream_write(qn_obj_t self_in, const void *buf, qn_uint_t size, int *errcode) {
    return common_hal_busio_uart_write(checked(self_in), (const uint8_t *)buf, size);
}
static qn_uint_t uart_stream_ioctl(qn_obj_t self_in, qn_uint_t request, uintptr_t arg, int *errcode) {
    busio_uart_obj_t *self = checked(self_in);
    if (request != QN_STREAM_POLL) {
        *errcode = QN_EINVAL;
        return QN_STREAM_ERROR;
    }
    qn_uint_t ready = 0;
    if ((arg & QN_STREAM_POLL_RD) && common_hal_busio_uart_rx_characters_available(self) > 0) {
        ready |= QN_STREAM_POLL_RD;
    }
    if ((arg & QN_STREAM_POLL_WR) && common_hal_busio_uart_ready_to_tx(self)) {
        ready |= QN_STREAM_POLL_WR;
    }
    return ready;
}
static const qn_stream_p_t uart_stream_p = {
    QN_QSTR_protocol_stream, 0, 1, 1, 1, uart_stream_read, uart_stream_write, uart_stream_ioctl,
};

static qn_obj_t uart_reset_input_buffer(qn_obj_t self_in) {
    common_hal_busio_uart_clear_rx_buffer(checked(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(uart_reset_input_buffer_obj, uart_reset_input_buffer);

static qn_obj_t uart_get_baudrate(qn_obj_t self_in) {
    return qn_obj_new_int_from_uint(common_hal_busio_uart_get_baudrate(checked(self_in)));
}
static qn_obj_t uart_set_baudrate(qn_obj_t self_in, qn_obj_t value) {
    busio_uart_obj_t *self = checked(self_in);
    common_hal_busio_uart_set_baudrate(self, validate_baudrate(qn_obj_get_int(value)));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(uart_baudrate, uart_get_baudrate, uart_set_baudrate);

static qn_obj_t uart_get_in_waiting(qn_obj_t self_in) {
    return qn_obj_new_int_from_uint(common_hal_busio_uart_rx_characters_available(checked(self_in)));
}
KV_READ_ONLY_PROPERTY(uart_in_waiting, uart_get_in_waiting);

static qn_obj_t uart_get_timeout(qn_obj_t self_in) {
    return qn_obj_new_float(common_hal_busio_uart_get_timeout(checked(self_in)));
}
static qn_obj_t uart_set_timeout(qn_obj_t self_in, qn_obj_t value) {
    busio_uart_obj_t *self = checked(self_in);
    common_hal_busio_uart_set_timeout(self, validate_timeout(value));
    return qn_const_none;
}
KV_READ_WRITE_PROPERTY(uart_timeout, uart_get_timeout, uart_set_timeout);

static const qn_rom_map_elem_t uart_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&uart_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&uart_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&default___exit___obj)},
    {QN_ROM_QSTR(QN_QSTR_read), QN_ROM_PTR(&qn_stream_read_obj)},
    {QN_ROM_QSTR(QN_QSTR_readline), QN_ROM_PTR(&qn_stream_unbuffered_readline_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&qn_stream_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&qn_stream_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_reset_input_buffer), QN_ROM_PTR(&uart_reset_input_buffer_obj)},
    {QN_ROM_QSTR(QN_QSTR_baudrate), QN_ROM_PTR(&uart_baudrate_obj)},
    {QN_ROM_QSTR(QN_QSTR_in_waiting), QN_ROM_PTR(&uart_in_waiting_obj)},
    {QN_ROM_QSTR(QN_QSTR_timeout), QN_ROM_PTR(&uart_timeout_obj)},
    {QN_ROM_QSTR(QN_QSTR_Parity), QN_ROM_PTR(&busio_uart_parity_type)},
};
static QN_DEFINE_CONST_DICT(uart_locals_dict, uart_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(busio_uart_type, QN_QSTR_UART, QN_TYPE_FLAG_ITER_NEXT | QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, uart_make_new, iter,
                         (const void *)qn_stream_unbuffered_iter, protocol, &uart_stream_p, locals_dict,
                         &uart_locals_dict);
