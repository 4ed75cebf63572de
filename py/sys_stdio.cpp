// The console streams of sys: input byte by byte from the console (CR read as LF), output through the
// cooked console path; reads stop short where the console's input ends. Relies on py/stream.h for the
// generic methods and py/qnhal.h for the console.
#include "py/sys_stdio.h"
#include "py/objexcept.h"
#include "py/qnhal.h"
#include "py/runtime.h"
#include "py/stream.h"

#define STDIO_FD_IN (0)

static const qn_obj_sys_stdio_t *stdio_of(qn_obj_t self) {
    return (const qn_obj_sys_stdio_t *)QN_OBJ_TO_PTR(self);
}

static qn_uint_t stdio_read(qn_obj_t self, void *buf, qn_uint_t size, int *errcode) {
    if (stdio_of(self)->fd != STDIO_FD_IN) {
        *errcode = QN_EPERM;
        return QN_STREAM_ERROR;
    }
    byte *out = (byte *)buf;
    for (qn_uint_t i = 0; i < size; i++) {
        int c = qn_hal_stdin_rx_byte_or_end();
        if (c < 0) {
            return i;  // the input has ended: a short read, then empty ones
        }
        out[i] = (byte)(c == '\r' ? '\n' : c);  // the Enter key ends a line as Python expects
    }
    return size;
}

static qn_uint_t stdio_write(qn_obj_t self, const void *buf, qn_uint_t size, int *errcode) {
    if (stdio_of(self)->fd == STDIO_FD_IN) {
        *errcode = QN_EPERM;
        return QN_STREAM_ERROR;
    }
    qn_hal_stdout_tx_strn_cooked((const char *)buf, size);
    return size;
}

static qn_uint_t stdio_ioctl(qn_obj_t self, qn_uint_t request, uintptr_t arg, int *errcode) {
    switch (request) {
        case QN_STREAM_POLL:
            return qn_hal_stdio_poll(arg);
        case QN_STREAM_FLUSH:  // output is written at once: nothing waits to be flushed
        case QN_STREAM_CLOSE:
            return 0;
        default:
            *errcode = QN_EINVAL;
            return QN_STREAM_ERROR;
    }
}

static void stdio_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    qn_printf(print, "<io.%q %d>", (qstr)qn_obj_get_type(self)->name, stdio_of(self)->fd);
}

static const qn_rom_map_elem_t stdio_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_read), QN_ROM_PTR(&qn_stream_read_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&qn_stream_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_readline), QN_ROM_PTR(&qn_stream_unbuffered_readline_obj)},
    {QN_ROM_QSTR(QN_QSTR_readlines), QN_ROM_PTR(&qn_stream_unbuffered_readlines_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&qn_stream_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_flush), QN_ROM_PTR(&qn_stream_flush_obj)},
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&qn_stream_close_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&qn_stream___exit___obj)},
};
static QN_DEFINE_CONST_DICT(stdio_locals_dict, stdio_locals_table);

static const qn_stream_p_t stdio_stream_p = {QN_QSTR_protocol_stream, 1, 0, 0, 0, stdio_read, stdio_write, stdio_ioctl};

QN_DEFINE_CONST_OBJ_TYPE_STATIC(sys_stdio_type, QN_QSTR_TextIOWrapper, QN_TYPE_FLAG_ITER_NEXT, print, stdio_print, iter,
                                (const void *)qn_stream_unbuffered_iter, protocol, &stdio_stream_p, locals_dict,
                                &stdio_locals_dict);

const qn_obj_sys_stdio_t qn_sys_stdin_obj = {{&sys_stdio_type}, STDIO_FD_IN};
const qn_obj_sys_stdio_t qn_sys_stdout_obj = {{&sys_stdio_type}, 1};
const qn_obj_sys_stdio_t qn_sys_stderr_obj = {{&sys_stdio_type}, 2};
