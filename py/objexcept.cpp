// Exception objects: the built-in classes, construction that survives an exhausted heap, attributes,
// tracebacks, printing with chained causes, and the raise helpers.
// Relies on py/objexcept.h, py/runtime.h, py/gc.h (heap state), the message texts of py/qntext.h.
#include <string.h>
#include "py/errno_text.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/vstr.h"


// Builds, raises and prints the exception objects that Python code sees. Creation tries the heap
// and falls back to a preallocated object in the VM state, dropping arguments or text it cannot
// store, so an error can still be raised when memory runs out. The raise helpers build an
// exception and pass it to nlr_jump; traceback entries are appended to the object separately.
// Printing goes through the cause or context chain before the exception's own traceback and line.
// An instance of a Python class wraps a native exception, which qn_obj_exception_get_native digs
// out.
static void traceback_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_printf(print, "<%q object at %p>", (qstr)QN_QSTR_traceback, QN_OBJ_TO_PTR(o));
}

QN_DEFINE_CONST_OBJ_TYPE(qn_type_traceback, QN_QSTR_traceback, QN_TYPE_FLAG_NONE, print, traceback_print);
// Stands for "no traceback" and is recognised by its address. It is constant, so code that adds
// entries must put another object in its place first.
const qn_obj_traceback_t qn_const_empty_traceback_obj = {{&qn_type_traceback}, 0, 0, nullptr};

// ---------------------------------------------------------------------------------------------------
// Classes.

// Room for the longest errno message.
#define QN_ERRNO_TEXT_BUF (32)

// The instance of a Python class: its native part sits after the header and the member map.
typedef struct _exc_instance_head_t {
    qn_obj_base_t base;
    qn_map_t members;
    // Element 0 is the wrapped native exception. The fields must keep the order of the runtime's
    // own instance layout, because instances are cast to this struct.
    qn_obj_t subobj[1];
} exc_instance_head_t;

// Takes an arbitrary object: one that is not a class gives false before the cast to a type is
// made.
bool qn_obj_is_exception_type(qn_obj_t self_in) {
    if (!qn_obj_is_type(self_in, &qn_type_type)) {
        return false;
    }
    return qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(self_in), &qn_type_BaseException);
}

// Null and values that are not object pointers are rejected before the type is asked for.
bool qn_obj_is_exception_instance(qn_obj_t self_in) {
    if (!qn_obj_is_obj(self_in) || self_in == QN_OBJ_NULL) {
        return false;
    }
    return qn_obj_is_subclass_fast(qn_obj_get_type(self_in), &qn_type_BaseException);
}

bool qn_obj_is_native_exception_instance(qn_obj_t self_in) {
    return qn_obj_is_exception_instance(self_in) && qn_obj_is_native_type(qn_obj_get_type(self_in));
}

// self_in must be an exception instance, as nothing is checked here. A native object is its own
// native part, so changes made through the result show on the original object in both cases.
qn_obj_exception_t *qn_obj_exception_get_native(qn_obj_t self_in) {
    if (qn_obj_is_native_type(qn_obj_get_type(self_in))) {
        return (qn_obj_exception_t *)QN_OBJ_TO_PTR(self_in);
    }
    return (qn_obj_exception_t *)QN_OBJ_TO_PTR(((exc_instance_head_t *)QN_OBJ_TO_PTR(self_in))->subobj[0]);
}

// Accepts a class as well as an instance, so a bare exception class can be matched too. Other
// objects give false.
bool qn_obj_exception_match(qn_obj_t exc, const qn_obj_type_t *exc_type) {
    if (qn_obj_is_exception_type(exc)) {
        return qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(exc), exc_type);
    }
    return qn_obj_is_exception_instance(exc) && qn_obj_is_subclass_fast(qn_obj_get_type(exc), exc_type);
}

// The first argument stands for the value, so StopIteration(5) gives 5.
qn_obj_t qn_obj_exception_get_value(qn_obj_t self_in) {
    qn_obj_exception_t *self = qn_obj_exception_get_native(self_in);
    return self->args->len == 0 ? qn_const_none : self->args->items[0];
}

// Sets each field, because the memory may be new or may be the emergency object with an earlier
// exception still in it. args and traceback point at shared constants with their const cast away,
// so neither may be written through.
void qn_obj_exception_initialize0(qn_obj_exception_t *exc, const qn_obj_type_t *type) {
    exc->base.type = type;
    exc->args = (qn_obj_tuple_t *)&qn_const_empty_tuple_obj;
    exc->traceback = (qn_obj_traceback_t *)&qn_const_empty_traceback_obj;
    exc->cause = nullptr;
    exc->context = nullptr;
    exc->suppress_context = false;
    exc->marked = false;
}

void qn_obj_exception_clear_traceback(qn_obj_t self_in) {
    qn_obj_exception_get_native(self_in)->traceback = (qn_obj_traceback_t *)&qn_const_empty_traceback_obj;
}

// The object itself, or the emergency object when the heap cannot supply one.
static qn_obj_exception_t *exception_alloc(const qn_obj_type_t *type) {
    // This allocation reports failure with null instead of raising, since raising would need
    // another exception object. The emergency object is shared: a later fallback overwrites the
    // exception it held before.
    qn_obj_exception_t *exc = (qn_obj_exception_t *)m_malloc_maybe(sizeof(qn_obj_exception_t));
    if (exc == nullptr) {
        exc = &qn_state_ctx.vm.qn_emergency_exception_obj;
    }
    qn_obj_exception_initialize0(exc, type);
    return exc;
}

qn_obj_t qn_obj_new_exception_args(const qn_obj_type_t *exc_type, size_t n_args, const qn_obj_t *args) {
    // Allocate the arguments first: they must not be lost if the object becomes the emergency one.
    qn_obj_tuple_t *tuple = nullptr;
    // With no arguments, or no memory for the tuple, the exception keeps the empty tuple from its
    // initialisation. It then has the right type but no arguments.
    if (n_args != 0) {
        tuple = (qn_obj_tuple_t *)m_malloc_maybe(sizeof(qn_obj_tuple_t) + n_args * sizeof(qn_obj_t));
        if (tuple != nullptr) {
            tuple->base.type = &qn_type_tuple;
            tuple->len = n_args;
            memcpy(tuple->items, args, n_args * sizeof(qn_obj_t));
        }
    }
    qn_obj_exception_t *exc = exception_alloc(exc_type);
    if (tuple != nullptr) {
        exc->args = tuple;
    }
    return QN_OBJ_FROM_PTR(exc);
}

// Picks the narrowest built-in class for a number, so Python code can catch a missing file by
// class instead of comparing errno. An unlisted number gives OSError, which is also an ancestor of
// the other results, so "except OSError" still catches them.
const qn_obj_type_t *qn_os_error_type_for_errno(qn_int_t errno_) {
    switch (errno_) {
        case QN_EAGAIN:
        case QN_EALREADY:
        case QN_EINPROGRESS:
            return &qn_type_BlockingIOError;
        case QN_EPIPE:
            return &qn_type_BrokenPipeError;
        case QN_ECONNABORTED:
            return &qn_type_ConnectionAbortedError;
        case QN_ECONNREFUSED:
            return &qn_type_ConnectionRefusedError;
        case QN_ECONNRESET:
            return &qn_type_ConnectionResetError;
        case QN_EEXIST:
            return &qn_type_FileExistsError;
        case QN_ENOENT:
            return &qn_type_FileNotFoundError;
        case QN_EINTR:
            return &qn_type_InterruptedError;
        case QN_EISDIR:
            return &qn_type_IsADirectoryError;
        case QN_ENOTDIR:
            return &qn_type_NotADirectoryError;
        case QN_EPERM:
        case QN_EACCES:
            return &qn_type_PermissionError;
        case QN_ETIMEDOUT:
            return &qn_type_TimeoutError;
        default:
            return &qn_type_OSError;
    }
}

qn_obj_t qn_obj_exception_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 0, QN_OBJ_FUN_ARGS_MAX, false);
    // OSError(errno, text) makes the subclass that the number stands for, as the raising code would.
    if (type == &qn_type_OSError && n_args >= 2 && qn_obj_is_small_int(args[0])) {
        // The test is for OSError itself: a subclass keeps its type, and so does OSError called
        // with one number. OSError(QN_ENOENT, "x") becomes a FileNotFoundError with both arguments
        // kept.
        type = qn_os_error_type_for_errno(QN_OBJ_SMALL_INT_VALUE(args[0]));
    }
    return qn_obj_new_exception_args(type, n_args, args);
}

qn_obj_t qn_obj_new_exception(const qn_obj_type_t *exc_type) {
    return qn_obj_new_exception_args(exc_type, 0, nullptr);
}

qn_obj_t qn_obj_new_exception_arg1(const qn_obj_type_t *exc_type, qn_obj_t arg) {
    // The address of the parameter is enough, because the argument is copied into the tuple before
    // the call returns.
    return qn_obj_new_exception_args(exc_type, 1, &arg);
}

// A text buffer on the heap that grows while formatting; once it cannot grow the text is cut.
typedef struct {
    char *buf;
    size_t len;
    size_t alloc;  // includes room for the terminating NUL
    // Cleared at the first refused growth, so later pieces do not ask the heap again. By then the
    // buffer is filled to its end, and they add nothing.
    bool can_grow;
} exc_text_t;

// The formatter's output callback; it keeps len + 1 within alloc so the NUL fits. With alloc 10
// and len 8, a piece of 5 needs 14 bytes: growth asks for 10 + 5 + 16 = 31, and if that is
// refused, 10 - 1 - 8 = 1 byte is kept.
static void exc_text_strn(void *data, const char *str, size_t len) {
    exc_text_t *t = (exc_text_t *)data;
    if (t->len + len + 1 > t->alloc && t->can_grow) {
        size_t new_alloc = t->alloc + len + 16;
        char *grown = (char *)m_realloc_maybe(t->buf, new_alloc, true);
        if (grown == nullptr) {
            t->can_grow = false;
        } else {
            t->buf = grown;
            t->alloc = new_alloc;
        }
    }
    if (t->len + len + 1 > t->alloc) {
        len = t->alloc - 1 - t->len;
    }
    memcpy(t->buf + t->len, str, len);
    t->len += len;
}

// args null: the text is used as it stands, with no formatting.
static qn_obj_t new_exception_text(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, va_list *args) {
    size_t expanded = decompress_length(fmt);  // includes the NUL
    // When the heap cannot be used at present, no allocation for the text is tried and the
    // exception goes out without a message.
    if (!gc_alloc_possible()) {
        return qn_obj_new_exception(exc_type);
    }
    qn_obj_str_t *str = (qn_obj_str_t *)m_malloc_maybe(sizeof(qn_obj_str_t));
    if (str == nullptr) {
        return qn_obj_new_exception(exc_type);
    }
    // The size of the expanded text is exact when there are no arguments. With arguments it is a
    // first guess that exc_text_strn enlarges.
    exc_text_t text = {(char *)m_malloc_helper(expanded, 0), 0, expanded, true};
    if (text.buf != nullptr) {
        if (args != nullptr) {
            // The format goes into an array on the stack, because text.buf receives the output
            // while the format is still being read.
            char fmt_text[expanded];
            decompress(fmt, fmt_text);
            qn_print_t print = {&text, exc_text_strn};
            qn_vprintf(&print, fmt_text, *args);
        } else {
            decompress(fmt, text.buf);
            // expanded counts the NUL and the string length does not: for "abc" they are 4 and 3.
            text.len = expanded - 1;
        }
        text.buf[text.len] = 0;
    }
    str->base.type = &qn_type_str;
    // Without a buffer the message has length 0, and the hash below is taken over a literal so
    // that it is not given a null pointer.
    str->len = text.buf != nullptr ? text.len : 0;
    str->data = (const byte *)text.buf;
    str->hash = qstr_compute_hash(str->data != nullptr ? str->data : (const byte *)"", str->len);
    return qn_obj_new_exception_arg1(exc_type, QN_OBJ_FROM_PTR(str));
}

qn_obj_t qn_obj_new_exception_msg(const qn_obj_type_t *exc_type, qn_rom_error_text_t msg) {
    return new_exception_text(exc_type, msg, nullptr);
}

qn_obj_t qn_obj_new_exception_msg_vlist(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, va_list args) {
    // new_exception_text takes the address of a va_list. Where va_list is an array type, a
    // parameter has decayed to a pointer and its address has the wrong type, so a local copy is
    // needed. It also leaves the caller's list unread.
    va_list copy;
    va_copy(copy, args);
    qn_obj_t exc = new_exception_text(exc_type, fmt, &copy);
    va_end(copy);
    return exc;
}

qn_obj_t qn_obj_new_exception_msg_varg(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qn_obj_t exc = qn_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    return exc;
}

// ---------------------------------------------------------------------------------------------------
// Tracebacks.

void qn_obj_exception_get_traceback(qn_obj_t self_in, size_t *n, size_t **values) {
    // Hands out the stored array, not a copy, so the pointer can go stale when a later entry makes
    // the array grow. *n counts words, three to an entry.
    qn_obj_traceback_t *tb = qn_obj_exception_get_native(self_in)->traceback;
    *n = tb->len;
    *values = tb->data;
}

// Appends one entry of three words: file, line and block. Callers must add the innermost frame
// first, because the printer reads the array backwards. Lack of memory loses entries here but does
// not raise.
void qn_obj_exception_add_traceback(qn_obj_t self_in, qstr file, size_t line, qstr block) {
    qn_obj_exception_t *self = qn_obj_exception_get_native(self_in);
    // The shared empty traceback cannot be written, so the first entry swaps in a new object, or
    // the emergency one when the heap has none.
    if (self->traceback == nullptr || self->traceback == &qn_const_empty_traceback_obj) {
        qn_obj_traceback_t *tb = (qn_obj_traceback_t *)m_malloc_maybe(sizeof(qn_obj_traceback_t));
        if (tb == nullptr) {
            tb = &qn_state_ctx.vm.qn_emergency_traceback_obj;
        }
        *tb = {{&qn_type_traceback}, 0, 0, nullptr};
        self->traceback = tb;
    }
    qn_obj_traceback_t *tb = self->traceback;
    if (tb->data == nullptr) {
        tb->data = (size_t *)m_malloc_helper(3 * sizeof(size_t), 0);
        if (tb->data == nullptr) {
            // data is still null and the traceback stays empty, so the next call tries the
            // allocation again.
            return;
        }
        tb->alloc = 3;
        tb->len = 0;
    } else if (tb->len + 3 > tb->alloc) {
        // Keeps alloc within UINT16_MAX. As it grows by 3, the last growth allowed is from 65532
        // to 65535 words, which is 21845 entries; later ones are dropped.
        if (tb->alloc > UINT16_MAX - 3) {
            return;
        }
        size_t *grown = (size_t *)m_realloc_maybe(tb->data, (tb->alloc + 3) * sizeof(size_t), true);
        if (grown == nullptr) {
            return;  // keep the entries so far
        }
        // Pointer and size change together, after the growth has succeeded, so a refusal leaves
        // the old array valid.
        tb->data = grown;
        tb->alloc += 3;
    }
    size_t *entry = &tb->data[tb->len];
    entry[0] = file;
    entry[1] = line;
    entry[2] = block;
    tb->len += 3;
}

// ---------------------------------------------------------------------------------------------------
// Printing.

static void exception_print_message(const qn_print_t *print, qn_obj_exception_t *self) {
    size_t n = self->args->len;
    if (n == 0) {
        return;
    }
    // An OSError with a known number prints as "[Errno n] text", then ": " and the second argument
    // if there is one. With three or more arguments, or a number that has no text, the general
    // forms below apply.
    if (n <= 2 && qn_obj_is_small_int(self->args->items[0]) && qn_obj_is_subclass_fast(self->base.type, &qn_type_OSError)) {
        qn_int_t errno_val = QN_OBJ_SMALL_INT_VALUE(self->args->items[0]);
        char buf[QN_ERRNO_TEXT_BUF];
        const char *text = qn_common_errno_to_str(errno_val, buf, sizeof(buf));
        if (text != nullptr) {
            qn_printf(print, "[Errno %d] %s", (int)errno_val, text);
            if (n == 2) {
                qn_print_str(print, ": ");
                qn_obj_print_helper(print, self->args->items[1], PRINT_STR);
            }
            return;
        }
    }
    // A single argument is printed as its str, so ValueError("bad") shows bad; several are printed
    // as a tuple.
    if (n == 1) {
        qn_obj_print_helper(print, self->args->items[0], PRINT_STR);
    } else {
        qn_obj_print_helper(print, QN_OBJ_FROM_PTR(self->args), PRINT_REPR);
    }
}

// Casts o directly, so it must be given the native exception and not an instance of a Python
// class. PRINT_REPR gives the class name and the argument tuple, PRINT_STR the message alone, and
// PRINT_EXC the name, a colon and the message. PRINT_EXC_SUBCLASS leaves the name out.
void qn_obj_exception_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    qn_obj_exception_t *self = (qn_obj_exception_t *)QN_OBJ_TO_PTR(o);
    bool is_subclass = (kind & PRINT_EXC_SUBCLASS) != 0;
    // The subclass flag has been read by now; it must be masked off or the comparisons below would
    // not match.
    kind = (qn_print_kind_t)(kind & 0x7f);
    if (!is_subclass && (kind == PRINT_REPR || kind == PRINT_EXC)) {
        qn_printf(print, "%q", (qstr)self->base.type->name);
    }
    if (kind == PRINT_EXC) {
        qn_print_str(print, ": ");
    }
    if (kind == PRINT_STR || kind == PRINT_EXC) {
        exception_print_message(print, self);
    } else {
        qn_obj_print_helper(print, QN_OBJ_FROM_PTR(self->args), PRINT_REPR);
    }
}

// The exception's own line. Its message may run Python code (str() of an argument) that raises: the
// traceback must still finish, so the line is made first and replaced when making it fails. Without the
// memory to hold it, it is printed as it is made (a failure then ends it where it stands).
qn_obj_t qn_obj_print_to_vstr_protected(vstr_t *text, qn_obj_t o, qn_print_kind_t kind) {
    nlr_buf_t nlr;
    // nlr_push gives 0 on the first pass, and a raise from inside lands below with non-zero. On
    // success null is returned and the caller has to clear text; on failure the raised exception
    // is returned and text must not be read.
    if (nlr_push(&nlr) == 0) {
        qn_print_t into_text;
        vstr_init_print(text, 32, &into_text);
        qn_obj_print_helper(&into_text, o, kind);
        // The handler lives in this stack frame, so it has to be removed before returning.
        nlr_pop();
        return QN_OBJ_NULL;
    }
    return QN_OBJ_FROM_PTR(nlr.ret_val);
}

static void print_exception_line(const qn_print_t *print, qn_obj_t exc) {
    vstr_t text;
    qn_obj_t failure = qn_obj_print_to_vstr_protected(&text, exc, PRINT_EXC);
    if (failure == QN_OBJ_NULL) {
        // Written by length, so a NUL inside the message does not cut it short.
        print->print_strn(print->data, text.buf, text.len);
        vstr_clear(&text);
        return;
    }
    // The buffer itself may have been what ran out of memory, so the line is printed directly.
    // That can raise again, hence the second handler.
    if (qn_obj_is_subclass_fast(qn_obj_get_type(failure), &qn_type_MemoryError)) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            qn_obj_print_helper(print, exc, PRINT_EXC);
            nlr_pop();
        }
        return;
    }
    // The class name can be printed without running the code that failed, so the line still says
    // what kind of exception it was.
    qn_printf(print, "%q: <exception str() failed>", (qstr)qn_obj_get_type(exc)->name);
}

// Room kept on the machine stack for printing one more exception of a chain (older ones are left out).
#define CHAINED_PRINT_STACK (2048)

// A positive limit keeps the outermost entries, a negative one the innermost, and 0 prints them
// all. Chained exceptions are printed with the same limit.
void qn_obj_print_exception_with_limit(const qn_print_t *print, qn_obj_t exc, qn_int_t limit) {
    if (!qn_obj_is_exception_instance(exc)) {
        qn_obj_print_helper(print, exc, PRINT_EXC);
        qn_print_str(print, "\n");
        return;
    }
    qn_obj_exception_t *self = qn_obj_exception_get_native(exc);
    qn_obj_exception_t *chained = self->cause;
    const char *link = "The above exception was the direct cause of the following exception:";
    // The context wins unless it is suppressed. Storing __cause__ sets suppress_context, so after
    // "raise X from Y" the cause is the one printed.
    if (!self->suppress_context && self->context != nullptr) {
        chained = self->context;
        link = "During handling of the above exception, another exception occurred:";
    }
    if (chained != nullptr && qn_stack_usage() + CHAINED_PRINT_STACK < qn_state_ctx.thread.stack_limit) {
        // Despite its pointer type, chained may be an instance of a Python class, so the native
        // part that holds marked has to be fetched.
        qn_obj_exception_t *chained_native = qn_obj_exception_get_native(QN_OBJ_FROM_PTR(chained));
        // The mark stays set while the chained exception is printed, so a chain that loops back to
        // it stops there instead of recursing without end. Clearing it afterwards lets a later
        // print show that exception again.
        if (!chained_native->marked) {
            chained_native->marked = true;
            qn_obj_print_exception_with_limit(print, QN_OBJ_FROM_PTR(chained), limit);
            chained_native->marked = false;
            qn_printf(print, "\n%s\n\n", link);
        }
    }

    size_t n;
    size_t *values;
    qn_obj_exception_get_traceback(exc, &n, &values);
    if (n > 0) {
        size_t count = n / 3;  // entries, innermost first
        size_t first = count, last = 0;  // printed: indexes first-1 down to last
        // With 5 entries and limit 2, last becomes 3 and indexes 4 and 3 are printed, the
        // outermost two. Limit -2 sets first to 2 and prints indexes 1 and 0, the innermost two. A
        // limit that reaches the count leaves nothing out.
        if (limit > 0 && (size_t)limit < count) {
            last = count - (size_t)limit;
        } else if (limit < 0 && (size_t)-limit < count) {
            first = (size_t)-limit;
        }
        qn_print_str(print, "Traceback (most recent call last):\r\n");
        // The decrement is part of the test, so the body starts at first - 1 and the unsigned
        // index can reach 0 without wrapping inside the loop.
        for (size_t i = first; i-- > last;) {
            const size_t *entry = &values[3 * i];
            qn_printf(print, "  File \"%q\", line %d", (qstr)entry[0], (int)entry[1]);
            if (entry[2] != 0) {
                qn_printf(print, ", in %q\r\n", (qstr)entry[2]);
            } else {
                qn_print_str(print, "\n");
            }
        }
    }
    print_exception_line(print, exc);
    qn_print_str(print, "\n");
}

void qn_obj_print_exception(const qn_print_t *print, qn_obj_t exc) {
    qn_obj_print_exception_with_limit(print, exc, 0);
}

// ---------------------------------------------------------------------------------------------------
// Attributes.

static qn_obj_t exc_or_none(qn_obj_exception_t *exc) {
    return exc != nullptr ? QN_OBJ_FROM_PTR(exc) : qn_const_none;
}

// Store checks: the value must be one type or None.
static void check_store_type(qstr attr, qn_obj_t value, bool ok, qstr expected) {
    if (!ok) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr, expected,
                          (qstr)QN_QSTR_None, (qstr)qn_obj_get_type(value)->name);
    }
}

// dest carries both request and answer. A null dest[0] asks for a load; otherwise dest[1] is the
// value to store, or null for a delete. A completed store sets dest[0] to null, and leaving dest
// as it was reports that the name was not handled.
void qn_obj_exception_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    qn_obj_exception_t *self = qn_obj_exception_get_native(self_in);
    if (dest[0] != QN_OBJ_NULL) {
        qn_obj_t value = dest[1];
        bool is_none = value == qn_const_none;
        if (value == QN_OBJ_NULL) {
            return;  // deleting exception attributes is not supported
        }
        if (attr == QN_QSTR___cause__ || attr == QN_QSTR___context__) {
            check_store_type(attr, value, is_none || qn_obj_is_exception_instance(value), QN_QSTR_BaseException);
            // Keeps the pointer to the object itself, not to its native part, so reading the
            // attribute later returns the same instance even for a Python class.
            qn_obj_exception_t *exc = is_none ? nullptr : (qn_obj_exception_t *)QN_OBJ_TO_PTR(value);
            if (attr == QN_QSTR___cause__) {
                self->cause = exc;
                // Set for None as well, which is how "raise X from None" hides the context.
                // Storing __context__ leaves the flag alone.
                self->suppress_context = true;
            } else {
                self->context = exc;
            }
        } else if (attr == QN_QSTR___suppress_context__) {
            self->suppress_context = qn_obj_is_true(value);
        } else if (attr == QN_QSTR___traceback__) {
            check_store_type(attr, value, is_none || qn_obj_is_type(value, &qn_type_traceback), QN_QSTR_traceback);
            // None is stored as the shared empty traceback, and the load turns that address back
            // into None, so this store does not leave the field null.
            self->traceback = is_none ? (qn_obj_traceback_t *)&qn_const_empty_traceback_obj
                                      : (qn_obj_traceback_t *)QN_OBJ_TO_PTR(value);
        } else {
            return;
        }
        dest[0] = QN_OBJ_NULL;
        return;
    }

    size_t n = self->args->len;
    qn_obj_t *items = self->args->items;
    if (attr == QN_QSTR_args) {
        dest[0] = QN_OBJ_FROM_PTR(self->args);
    } else if (attr == QN_QSTR___cause__) {
        dest[0] = exc_or_none(self->cause);
    } else if (attr == QN_QSTR___context__) {
        dest[0] = exc_or_none(self->context);
    } else if (attr == QN_QSTR___traceback__) {
        dest[0] = self->traceback == &qn_const_empty_traceback_obj ? qn_const_none : QN_OBJ_FROM_PTR(self->traceback);
    } else if (attr == QN_QSTR___suppress_context__) {
        dest[0] = qn_obj_new_bool(self->suppress_context);
    } else if (attr == QN_QSTR_value && self->base.type == &qn_type_StopIteration) {
        dest[0] = n > 0 ? items[0] : qn_const_none;
    } else if (qn_obj_is_subclass_fast(self->base.type, &qn_type_OSError)) {
        if (attr == QN_QSTR_errno) {
            dest[0] = n > 0 ? items[0] : qn_const_none;
        } else if (attr == QN_QSTR_strerror) {
            // Starts as None, which stands when there are no arguments or when a single number has
            // no known text. With two or more arguments the second is the message.
            dest[0] = qn_const_none;
            if (n >= 2) {
                dest[0] = items[1];
            } else if (n == 1 && qn_obj_is_small_int(items[0])) {
                char buf[QN_ERRNO_TEXT_BUF];
                const char *text = qn_common_errno_to_str(QN_OBJ_SMALL_INT_VALUE(items[0]), buf, sizeof(buf));
                if (text != nullptr) {
                    dest[0] = qn_obj_new_str(text, strlen(text));
                }
            }
        } else if (attr == QN_QSTR_filename) {
            // The positions follow Python's OSError(errno, strerror, filename, winerror,
            // filename2), which is why filename2 is at index 4.
            dest[0] = n > 2 ? items[2] : qn_const_none;
        } else if (attr == QN_QSTR_filename2) {
            dest[0] = n > 4 ? items[4] : qn_const_none;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The built-in hierarchy.

#define QN_DEFINE_EXCEPTION(exc_name, name_qstr, base_name)                                              \
    QN_DEFINE_CONST_OBJ_TYPE(qn_type_##exc_name, name_qstr, QN_TYPE_FLAG_NONE, make_new,                   \
                             qn_obj_exception_make_new, print, qn_obj_exception_print, attr,               \
                             qn_obj_exception_attr, parent, &qn_type_##base_name)

// The root of the hierarchy, so it names no parent. Its make_new, print and attr handlers are the
// same ones that the macro gives to the classes below.
QN_DEFINE_CONST_OBJ_TYPE(qn_type_BaseException, QN_QSTR_BaseException, QN_TYPE_FLAG_NONE, make_new,
                         qn_obj_exception_make_new, print, qn_obj_exception_print, attr, qn_obj_exception_attr);
// The classes defined before Exception derive from BaseException directly, so "except Exception"
// does not catch them.
QN_DEFINE_EXCEPTION(SystemExit, QN_QSTR_SystemExit, BaseException);
QN_DEFINE_EXCEPTION(KeyboardInterrupt, QN_QSTR_KeyboardInterrupt, BaseException);
QN_DEFINE_EXCEPTION(ReloadException, QN_QSTR_ReloadException, BaseException);
QN_DEFINE_EXCEPTION(GeneratorExit, QN_QSTR_GeneratorExit, BaseException);
QN_DEFINE_EXCEPTION(Exception, QN_QSTR_Exception, BaseException);
QN_DEFINE_EXCEPTION(StopIteration, QN_QSTR_StopIteration, Exception);
QN_DEFINE_EXCEPTION(StopAsyncIteration, QN_QSTR_StopAsyncIteration, Exception);
QN_DEFINE_EXCEPTION(ArithmeticError, QN_QSTR_ArithmeticError, Exception);
QN_DEFINE_EXCEPTION(OverflowError, QN_QSTR_OverflowError, ArithmeticError);
QN_DEFINE_EXCEPTION(ZeroDivisionError, QN_QSTR_ZeroDivisionError, ArithmeticError);
QN_DEFINE_EXCEPTION(AssertionError, QN_QSTR_AssertionError, Exception);
QN_DEFINE_EXCEPTION(AttributeError, QN_QSTR_AttributeError, Exception);
QN_DEFINE_EXCEPTION(EOFError, QN_QSTR_EOFError, Exception);
QN_DEFINE_EXCEPTION(ImportError, QN_QSTR_ImportError, Exception);
QN_DEFINE_EXCEPTION(LookupError, QN_QSTR_LookupError, Exception);
QN_DEFINE_EXCEPTION(IndexError, QN_QSTR_IndexError, LookupError);
QN_DEFINE_EXCEPTION(KeyError, QN_QSTR_KeyError, LookupError);
QN_DEFINE_EXCEPTION(MemoryError, QN_QSTR_MemoryError, Exception);
QN_DEFINE_EXCEPTION(NameError, QN_QSTR_NameError, Exception);
QN_DEFINE_EXCEPTION(OSError, QN_QSTR_OSError, Exception);
QN_DEFINE_EXCEPTION(BlockingIOError, QN_QSTR_BlockingIOError, OSError);
QN_DEFINE_EXCEPTION(ConnectionError, QN_QSTR_ConnectionError, OSError);
// This class and the next three sit below ConnectionError, so one "except ConnectionError" catches
// the four, and "except OSError" does as well.
QN_DEFINE_EXCEPTION(BrokenPipeError, QN_QSTR_BrokenPipeError, ConnectionError);
QN_DEFINE_EXCEPTION(ConnectionAbortedError, QN_QSTR_ConnectionAbortedError, ConnectionError);
QN_DEFINE_EXCEPTION(ConnectionRefusedError, QN_QSTR_ConnectionRefusedError, ConnectionError);
QN_DEFINE_EXCEPTION(ConnectionResetError, QN_QSTR_ConnectionResetError, ConnectionError);
QN_DEFINE_EXCEPTION(FileExistsError, QN_QSTR_FileExistsError, OSError);
QN_DEFINE_EXCEPTION(FileNotFoundError, QN_QSTR_FileNotFoundError, OSError);
QN_DEFINE_EXCEPTION(InterruptedError, QN_QSTR_InterruptedError, OSError);
QN_DEFINE_EXCEPTION(IsADirectoryError, QN_QSTR_IsADirectoryError, OSError);
QN_DEFINE_EXCEPTION(NotADirectoryError, QN_QSTR_NotADirectoryError, OSError);
QN_DEFINE_EXCEPTION(PermissionError, QN_QSTR_PermissionError, OSError);
QN_DEFINE_EXCEPTION(TimeoutError, QN_QSTR_TimeoutError, OSError);
QN_DEFINE_EXCEPTION(RuntimeError, QN_QSTR_RuntimeError, Exception);
QN_DEFINE_EXCEPTION(NotImplementedError, QN_QSTR_NotImplementedError, RuntimeError);
QN_DEFINE_EXCEPTION(SyntaxError, QN_QSTR_SyntaxError, Exception);
QN_DEFINE_EXCEPTION(IndentationError, QN_QSTR_IndentationError, SyntaxError);
QN_DEFINE_EXCEPTION(TypeError, QN_QSTR_TypeError, Exception);
QN_DEFINE_EXCEPTION(ValueError, QN_QSTR_ValueError, Exception);
QN_DEFINE_EXCEPTION(UnicodeError, QN_QSTR_UnicodeError, ValueError);
QN_DEFINE_EXCEPTION(UnicodeDecodeError, QN_QSTR_UnicodeDecodeError, UnicodeError);
QN_DEFINE_EXCEPTION(UnicodeEncodeError, QN_QSTR_UnicodeEncodeError, UnicodeError);
QN_DEFINE_EXCEPTION(Warning, QN_QSTR_Warning, Exception);
QN_DEFINE_EXCEPTION(FutureWarning, QN_QSTR_FutureWarning, Warning);

// Used by generator close(); constant, so it is never written.
const qn_obj_exception_t qn_const_GeneratorExit_obj = {
    {&qn_type_GeneratorExit}, (qn_obj_tuple_t *)&qn_const_empty_tuple_obj,
    (qn_obj_traceback_t *)&qn_const_empty_traceback_obj, nullptr, nullptr, false, false};

// ---------------------------------------------------------------------------------------------------
// Raising.

void qn_raise_obj(qn_obj_t exc) {
    // Does not return: control goes on at the innermost active nlr_push, so whatever must be
    // released has to be released before raising.
    nlr_jump(QN_OBJ_TO_PTR(exc));
}

void qn_raise_type(const qn_obj_type_t *exc_type) {
    qn_raise_obj(qn_obj_new_exception(exc_type));
}

void qn_raise_type_arg(const qn_obj_type_t *exc_type, qn_obj_t arg) {
    qn_raise_obj(qn_obj_new_exception_arg1(exc_type, arg));
}

void qn_raise_msg(const qn_obj_type_t *exc_type, qn_rom_error_text_t msg) {
    // A null msg raises the class without arguments. qn_raise_type does not return, so null never
    // reaches the line below; check_mutable in the dict code uses this.
    if (msg == nullptr) {
        qn_raise_type(exc_type);
    }
    qn_raise_obj(qn_obj_new_exception_msg(exc_type, msg));
}

void qn_raise_msg_vlist(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, va_list args) {
    qn_raise_obj(qn_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void qn_raise_msg_varg(const qn_obj_type_t *exc_type, qn_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qn_obj_t exc = qn_obj_new_exception_msg_vlist(exc_type, fmt, args);
    // va_end has to come before the raise, because the jump would skip it.
    va_end(args);
    qn_raise_obj(exc);
}

void qn_raise_msg_str(const qn_obj_type_t *exc_type, const char *msg) {
    // The text goes in as an argument of %s, so percent signs in msg are printed as they stand.
    qn_raise_msg_varg(exc_type, QN_ERROR_TEXT("%s"), msg);
}

// The generated functions go through qn_raise_msg, so they accept a null message too.
#define DEFINE_RAISE(exc_name)                                   \
    void qn_raise_##exc_name(qn_rom_error_text_t msg) {          \
        qn_raise_msg(&qn_type_##exc_name, msg);                  \
    }
// A variadic function cannot pass its "..." on to qn_raise_msg_varg, so the generated function
// builds the exception from a va_list and raises it itself.
#define DEFINE_RAISE_VARG(exc_name)                                         \
    void qn_raise_##exc_name##_varg(qn_rom_error_text_t fmt, ...) {         \
        va_list args;                                                       \
        va_start(args, fmt);                                                \
        qn_obj_t exc = qn_obj_new_exception_msg_vlist(&qn_type_##exc_name, fmt, args); \
        va_end(args);                                                       \
        qn_raise_obj(exc);                                                  \
    }
DEFINE_RAISE(ValueError)
DEFINE_RAISE(TypeError)
DEFINE_RAISE(AttributeError)
DEFINE_RAISE(RuntimeError)
DEFINE_RAISE(IndexError)
DEFINE_RAISE(NotImplementedError)
DEFINE_RAISE(ConnectionError)
DEFINE_RAISE_VARG(ValueError)
DEFINE_RAISE_VARG(TypeError)
DEFINE_RAISE_VARG(RuntimeError)
DEFINE_RAISE_VARG(IndexError)
DEFINE_RAISE_VARG(NotImplementedError)

void qn_raise_OSError_msg(qn_rom_error_text_t msg) {
    qn_raise_msg(&qn_type_OSError, msg);
}

void qn_raise_OSError_msg_varg(qn_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qn_obj_t exc = qn_obj_new_exception_msg_vlist(&qn_type_OSError, fmt, args);
    va_end(args);
    qn_raise_obj(exc);
}

void qn_raise_OSError(int errno_) {
    // The number picks the class and is also the one argument. No text is stored; it is looked up
    // when the exception is printed or strerror is read.
    qn_raise_type_arg(qn_os_error_type_for_errno(errno_), QN_OBJ_NEW_SMALL_INT(errno_));
}

void qn_raise_OSError_errno_str(int errno_, qn_obj_t str) {
    // The string becomes the second argument, so it is what strerror returns, and it is printed
    // after the text for the number.
    qn_obj_t args[2] = {QN_OBJ_NEW_SMALL_INT(errno_), str};
    qn_raise_obj(qn_obj_new_exception_args(qn_os_error_type_for_errno(errno_), 2, args));
}

void qn_raise_BrokenPipeError(void) {
    qn_raise_type_arg(&qn_type_BrokenPipeError, QN_OBJ_NEW_SMALL_INT(QN_EPIPE));
}

void qn_raise_ZeroDivisionError(void) {
    qn_raise_msg(&qn_type_ZeroDivisionError, QN_ERROR_TEXT("division by zero"));
}

void qn_raise_StopIteration(qn_obj_t arg) {
    // Null means no value, so the arguments stay empty and value reads as None. A Python None
    // passed here is stored as an argument instead.
    if (arg == QN_OBJ_NULL) {
        qn_raise_type(&qn_type_StopIteration);
    }
    qn_raise_type_arg(&qn_type_StopIteration, arg);
}

void qn_raise_TypeError_int_conversion(qn_obj_t arg) {
    qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("can't convert %s to int"), qn_obj_get_type_str(arg));
}

void qn_raise_recursion_depth(void) {
    // Raised as RuntimeError, as the hierarchy above defines no narrower class for it.
    qn_raise_msg(&qn_type_RuntimeError, QN_ERROR_TEXT("maximum recursion depth exceeded"));
}
