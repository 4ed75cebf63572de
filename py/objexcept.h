// Exception objects, tracebacks, the built-in exception classes and the raise helpers.
// Relies on py/obj.h; raising is nlr_jump (py/nlr.h) with the exception object.
#pragma once
#include <stdarg.h>
#include "py/nlr.h"
#include "py/obj.h"
#include "py/vstr.h"

typedef struct _qn_obj_traceback_t {
    qn_obj_base_t base;
    uint16_t alloc;  // words allocated in data
    uint16_t len;    // words used: triples (file qstr, line, block qstr or 0), innermost frame first
    size_t *data;
} qn_obj_traceback_t;

typedef struct _qn_obj_exception_t {
    qn_obj_base_t base;
    qn_obj_tuple_t *args;                // the constant empty tuple when there are none
    qn_obj_traceback_t *traceback;       // qn_const_empty_traceback_obj when there is none
    struct _qn_obj_exception_t *cause;   // __cause__ or null
    struct _qn_obj_exception_t *context; // __context__ or null
    bool suppress_context;
    bool marked;  // set while printed as part of a chain, to cut loops
} qn_obj_exception_t;
static_assert(sizeof(qn_obj_exception_t) == 24, "exception layout");
static_assert(sizeof(qn_obj_traceback_t) == 12, "traceback layout");

extern const qn_obj_traceback_t qn_const_empty_traceback_obj;
extern const qn_obj_exception_t qn_const_GeneratorExit_obj;

// Error numbers of the board (never the host's <errno.h>).
#define QN_EPERM (1)
#define QN_ENOENT (2)
#define QN_EINTR (4)
#define QN_EIO (5)
#define QN_EBADF (9)
#define QN_EAGAIN (11)
#define QN_ENOMEM (12)
#define QN_EACCES (13)
#define QN_EBUSY (16)
#define QN_EEXIST (17)
#define QN_ENODEV (19)
#define QN_ENOTDIR (20)
#define QN_EISDIR (21)
#define QN_EINVAL (22)
#define QN_ENOSPC (28)
#define QN_EROFS (30)
#define QN_EPIPE (32)
#define QN_EOPNOTSUPP (95)
#define QN_ECONNRESET (104)
#define QN_ENOBUFS (105)
#define QN_ECONNREFUSED (111)
#define QN_EADDRINUSE (112)
#define QN_ECONNABORTED (113)
#define QN_ETIMEDOUT (116)
#define QN_EHOSTUNREACH (118)
#define QN_EINPROGRESS (119)
#define QN_EALREADY (120)
#define QN_ENOTCONN (128)

// The OSError subclass that stands for an error number (OSError itself for the others).
const qn_obj_type_t *qn_os_error_type_for_errno(qn_int_t errno_);

// The slots shared by every exception class.
qn_obj_t qn_obj_exception_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args);
void qn_obj_exception_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind);
void qn_obj_exception_attr(qn_obj_t self, qstr attr, qn_obj_t *dest);

// Creating exceptions; type must be a native exception class. Out of memory never fails: the result
// degrades to the emergency object, the empty tuple, an argument-less exception or a truncated text.
qn_obj_t qn_obj_new_exception(const qn_obj_type_t *exc_type);
qn_obj_t qn_obj_new_exception_arg1(const qn_obj_type_t *exc_type, qn_obj_t arg);
qn_obj_t qn_obj_new_exception_args(const qn_obj_type_t *exc_type, size_t n_args, const qn_obj_t *args);
qn_obj_t qn_obj_new_exception_msg(const qn_obj_type_t *exc_type, qn_rom_error_text_t msg);
qn_obj_t qn_obj_new_exception_msg_varg(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, ...);
qn_obj_t qn_obj_new_exception_msg_vlist(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, va_list args);
void qn_obj_exception_initialize0(qn_obj_exception_t *exc, const qn_obj_type_t *type);
void qn_obj_exception_clear_traceback(qn_obj_t self_in);

// Inspecting.
bool qn_obj_is_exception_type(qn_obj_t self_in);
bool qn_obj_is_exception_instance(qn_obj_t self_in);
bool qn_obj_is_native_exception_instance(qn_obj_t self_in);
qn_obj_exception_t *qn_obj_exception_get_native(qn_obj_t self_in);
qn_obj_t qn_obj_exception_get_value(qn_obj_t self_in);
bool qn_obj_exception_match(qn_obj_t exc, const qn_obj_type_t *exc_type);
void qn_obj_exception_get_traceback(qn_obj_t self_in, size_t *n, size_t **values);
void qn_obj_exception_add_traceback(qn_obj_t self_in, qstr file, size_t line, qstr block);

// Printing with traceback and chained causes (limit 0: all entries).
void qn_obj_print_exception_with_limit(const qn_print_t *print, qn_obj_t exc, qn_int_t limit);
// Prints o with kind into a new vstr at text, catching what the printing raises: null when it worked (the
// caller then owns text), else the exception (text is then left to the collector).
qn_obj_t qn_obj_print_to_vstr_protected(vstr_t *text, qn_obj_t o, qn_print_kind_t kind);

// Raising: none of these returns.
QN_NORETURN void qn_raise_msg(const qn_obj_type_t *exc_type, qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_msg_varg(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_msg_vlist(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, va_list args);
QN_NORETURN void qn_raise_msg_str(const qn_obj_type_t *exc_type, const char *msg);  // a plain runtime text
QN_NORETURN void qn_raise_type(const qn_obj_type_t *exc_type);
QN_NORETURN void qn_raise_type_arg(const qn_obj_type_t *exc_type, qn_obj_t arg);
QN_NORETURN void qn_raise_obj(qn_obj_t exc);
QN_NORETURN void qn_raise_ValueError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_ValueError_varg(qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_TypeError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_TypeError_varg(qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_AttributeError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_RuntimeError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_RuntimeError_varg(qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_IndexError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_IndexError_varg(qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_NotImplementedError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_NotImplementedError_varg(qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_ConnectionError(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_OSError_msg(qn_rom_error_text_t msg);
QN_NORETURN void qn_raise_OSError_msg_varg(qn_rom_error_text_t fmt, ...);
QN_NORETURN void qn_raise_OSError(int errno_);
QN_NORETURN void qn_raise_OSError_errno_str(int errno_, qn_obj_t str);
QN_NORETURN void qn_raise_BrokenPipeError(void);
QN_NORETURN void qn_raise_ZeroDivisionError(void);
QN_NORETURN void qn_raise_StopIteration(qn_obj_t arg);
QN_NORETURN void qn_raise_TypeError_int_conversion(qn_obj_t arg);
QN_NORETURN void qn_raise_recursion_depth(void);
