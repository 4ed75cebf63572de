// Host stand-ins for the builtins module (print to stdout, range, len, repr, ...), interned at run time as
// this program is not scanned for built-in names. Relies on the firmware library.
#include "tools/qnrun/stand_in_builtins.h"
#include <stdio.h>
#include <string.h>
#include "py/builtinevex.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Builds a dictionary that maps Python names to native functions and type objects, so a script can
// find its basic names there. The small functions turn Python arguments into calls on the runtime,
// and each is wrapped in a static function object that the builder stores under its interned name.
// Printed text goes through one shared output pointer, read at each write, so redirecting it also
// affects dictionaries built earlier. The builder allocates and interns, so the interpreter and
// its heap must be running before it is called.
static void stdout_strn(void *data, const char *str, size_t len) {
    fwrite(str, 1, len, stdout);
}
static const qn_print_t stdout_print = {nullptr, stdout_strn};
const qn_print_t *qnrun_stand_in_output = &stdout_print;

// Passing None counts as leaving the keyword out: print(1, end=None) still ends with a newline. An
// empty string is a real value and is returned as it is.
static qn_obj_t kw_or(qn_map_t *kw, const char *name, qn_obj_t dflt) {
    qn_map_elem_t *elem = qn_map_lookup(kw, QN_OBJ_NEW_QSTR(qstr_from_str(name)), QN_MAP_LOOKUP);
    return elem != nullptr && elem->value != qn_const_none ? elem->value : dflt;
}

static qn_obj_t stand_in_print(size_t n_args, const qn_obj_t *args, qn_map_t *kw) {
    // Null marks an absent keyword, so the default space and newline are written as C strings with
    // no Python string object created for them.
    qn_obj_t sep = kw_or(kw, "sep", QN_OBJ_NULL);
    qn_obj_t end = kw_or(kw, "end", QN_OBJ_NULL);
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            if (sep == QN_OBJ_NULL) {
                qn_print_str(qnrun_stand_in_output, " ");
            } else {
                qn_obj_print_helper(qnrun_stand_in_output, sep, PRINT_STR);
            }
        }
        qn_obj_print_helper(qnrun_stand_in_output, args[i], PRINT_STR);
    }
    if (end == QN_OBJ_NULL) {
        qn_print_str(qnrun_stand_in_output, "\n");
    } else {
        qn_obj_print_helper(qnrun_stand_in_output, end, PRINT_STR);
    }
    return qn_const_none;
}
// The minimum of 0 positional arguments allows a bare print(), which skips the loop and writes
// only the ending.
static QN_DEFINE_CONST_FUN_OBJ_KW(print_obj, 0, stand_in_print);

// What the prompt shows for an expression statement: the value's repr, nothing for None.
static qn_obj_t stand_in_repl_print(qn_obj_t value) {
    if (value != qn_const_none) {
        qn_obj_print_helper(qnrun_stand_in_output, value, PRINT_REPR);
        qn_print_str(qnrun_stand_in_output, "\n");
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(repl_print_obj, stand_in_repl_print);

// range(stop) / range(start, stop[, step]) as an iterator.
typedef struct {
    // The object header has to stay first, because the runtime reads an object's type through a
    // pointer to its start.
    qn_obj_base_t base;
    // cur is the next value to hand out and moves forward in place, so one range object can be
    // walked only once.
    qn_int_t cur, stop, step;
} range_it_t;

static qn_obj_t range_it_next(qn_obj_t self_in) {
    range_it_t *self = (range_it_t *)QN_OBJ_TO_PTR(self_in);
    // The sign of step picks the comparison, and stop itself is excluded. For range(5, 0, -2) the
    // values are 5, 3 and 1; cur is then -1, which is not above 0, so null reports the end.
    if ((self->step > 0 && self->cur < self->stop) || (self->step < 0 && self->cur > self->stop)) {
        qn_obj_t v = QN_OBJ_NEW_SMALL_INT(self->cur);
        self->cur += self->step;
        return v;
    }
    return QN_OBJ_NULL;
}
QN_DEFINE_CONST_OBJ_TYPE_STATIC(range_it_type, QN_QSTR_iterator, QN_TYPE_FLAG_ITER_NEXT, iter, range_it_next);

static qn_obj_t stand_in_range(size_t n_args, const qn_obj_t *args) {
    range_it_t *it = qn_obj_malloc(range_it_t, &range_it_type);
    // A lone argument is the stop, not the start: range(7) gives cur 0, stop 7, step 1, while
    // range(2, 7) gives cur 2, stop 7.
    it->cur = n_args > 1 ? qn_obj_get_int(args[0]) : 0;
    it->stop = qn_obj_get_int(args[n_args > 1 ? 1 : 0]);
    it->step = n_args > 2 ? qn_obj_get_int(args[2]) : 1;
    // With a zero step neither comparison in range_it_next could hold, so without this check the
    // range would look empty instead of raising an error.
    if (it->step == 0) {
        qn_raise_msg_str(&qn_type_ValueError, "range() arg 3 must not be zero");
    }
    return QN_OBJ_FROM_PTR(it);
}
// The bounds of 1 and 3 are what make args[0] valid without a check in stand_in_range.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(range_obj, 1, 3, stand_in_range);

static qn_obj_t stand_in_len(qn_obj_t o) {
    return qn_obj_len(o);
}
static QN_DEFINE_CONST_FUN_OBJ_1(len_obj, stand_in_len);

static qn_obj_t stand_in_repr(qn_obj_t o) {
    vstr_t vstr;
    qn_print_t print;
    // The 16 is just the starting size; the buffer grows as the repr is printed into it.
    vstr_init_print(&vstr, 16, &print);
    qn_obj_print_helper(&print, o, PRINT_REPR);
    return qn_obj_new_str(vstr.buf, vstr.len);
}
static QN_DEFINE_CONST_FUN_OBJ_1(repr_obj, stand_in_repr);

static qn_obj_t stand_in_iter(qn_obj_t o) {
    return qn_getiter(o, nullptr);
}
static QN_DEFINE_CONST_FUN_OBJ_1(iter_obj, stand_in_iter);

static qn_obj_t stand_in_next(size_t n_args, const qn_obj_t *args) {
    // Without a default, a StopIteration raised by the iterator may pass straight to the caller.
    // With one, the other call reports it as null, so the default can be returned.
    qn_obj_t item = n_args == 1 ? qn_iternext_allow_raise(args[0]) : qn_iternext(args[0]);
    if (item != QN_OBJ_NULL) {
        return item;
    }
    if (n_args == 2) {
        return args[1];
    }
    // Reached only for a null result without a default; the exception carries the value left in
    // the thread state by the iterator.
    qn_raise_StopIteration(qn_state_ctx.thread.stop_iteration_arg);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(next_obj, 1, 2, stand_in_next);

static qn_obj_t stand_in_globals(void) {
    // The script gets the live dictionary, so storing into the result changes the actual globals.
    return QN_OBJ_FROM_PTR(qn_globals_get());
}
static QN_DEFINE_CONST_FUN_OBJ_0(globals_obj, stand_in_globals);

static qn_obj_t stand_in_locals(void) {
    return QN_OBJ_FROM_PTR(qn_locals_get());
}
static QN_DEFINE_CONST_FUN_OBJ_0(locals_obj, stand_in_locals);

static void add(qn_obj_dict_t *d, const char *name, const void *obj) {
    // Storing a name again replaces its earlier entry, so a later add wins.
    qn_obj_dict_store(QN_OBJ_FROM_PTR(d), QN_OBJ_NEW_QSTR(qstr_from_str(name)), QN_OBJ_FROM_PTR(obj));
}

qn_obj_dict_t *qnrun_stand_in_builtins(void) {
    // Each call makes a separate dictionary. Room for 64 entries holds the 16 added singly and the
    // 39 from the table, 55 in all, without growing.
    qn_obj_dict_t *d = (qn_obj_dict_t *)QN_OBJ_TO_PTR(qn_obj_new_dict(64));
    add(d, "print", &print_obj);
    // Code compiled for the interactive prompt looks up this name to show an expression's value.
    add(d, "__repl_print__", &repl_print_obj);
    add(d, "range", &range_obj);
    add(d, "len", &len_obj);
    add(d, "repr", &repr_obj);
    add(d, "isinstance", &qn_builtin_isinstance_obj);
    add(d, "iter", &iter_obj);
    add(d, "next", &next_obj);
    add(d, "globals", &globals_obj);
    add(d, "locals", &locals_obj);
    add(d, "compile", &qn_builtin_compile_obj);
    add(d, "eval", &qn_builtin_eval_obj);
    add(d, "exec", &qn_builtin_exec_obj);
    // A class statement calls this name, so scripts could not define classes without it.
    add(d, "__build_class__", &qn_builtin___build_class___obj);
    add(d, "issubclass", &qn_builtin_issubclass_obj);
    add(d, "NotImplemented", &qn_const_notimplemented_obj);
    const struct {
        const char *name;
        const qn_obj_type_t *type;
    } types[] = {
        {"object", &qn_type_object}, {"type", &qn_type_type}, {"bool", &qn_type_bool}, {"int", &qn_type_int},
        {"float", &qn_type_float}, {"str", &qn_type_str}, {"bytes", &qn_type_bytes}, {"tuple", &qn_type_tuple},
        {"list", &qn_type_list}, {"dict", &qn_type_dict}, {"set", &qn_type_set}, {"frozenset", &qn_type_frozenset},
        {"BaseException", &qn_type_BaseException}, {"SystemExit", &qn_type_SystemExit},
        {"KeyboardInterrupt", &qn_type_KeyboardInterrupt}, {"GeneratorExit", &qn_type_GeneratorExit},
        {"Exception", &qn_type_Exception}, {"StopIteration", &qn_type_StopIteration},
        {"ArithmeticError", &qn_type_ArithmeticError}, {"OverflowError", &qn_type_OverflowError},
        {"ZeroDivisionError", &qn_type_ZeroDivisionError}, {"AssertionError", &qn_type_AssertionError},
        {"AttributeError", &qn_type_AttributeError}, {"ImportError", &qn_type_ImportError},
        {"LookupError", &qn_type_LookupError}, {"IndexError", &qn_type_IndexError}, {"KeyError", &qn_type_KeyError},
        {"MemoryError", &qn_type_MemoryError}, {"NameError", &qn_type_NameError}, {"OSError", &qn_type_OSError},
        {"RuntimeError", &qn_type_RuntimeError}, {"NotImplementedError", &qn_type_NotImplementedError},
        {"super", &qn_type_super}, {"property", &qn_type_property}, {"staticmethod", &qn_type_staticmethod},
        {"classmethod", &qn_type_classmethod}, {"SyntaxError", &qn_type_SyntaxError}, {"TypeError", &qn_type_TypeError}, {"ValueError", &qn_type_ValueError},
    };
    for (const auto &t : types) {
        add(d, t.name, t.type);
    }
    return d;
}
