// Module objects, the tables of modules built into the firmware and the constant modules builtins, sys,
// quenlo, __future__ and __main__. Relies on py/obj.h, the dictionaries of py/objdict.h and the state.
#pragma once
#include "py/obj.h"

// The module objects built into the firmware (constant data; their globals are fixed ordered tables).
extern const qn_obj_module_t qn_module_builtins;
extern const qn_obj_module_t qn_module_sys;
extern const qn_obj_module_t qn_module_quenlo;
extern const qn_obj_module_t qn_module_gc;
extern const qn_obj_module_t qn_module_time;
extern const qn_obj_module_t qn_module_os;
extern const qn_obj_module_t qn_module_storage;
extern const qn_obj_module_t qn_module___future__;
extern const qn_obj_module_t qn_module___main__;
extern const qn_obj_module_t qn_module_struct;
extern const qn_obj_module_t qn_module_math;
extern const qn_obj_module_t qn_module_random;
// Of the extensible table.
extern const qn_obj_module_t qn_module_array;
extern const qn_obj_module_t qn_module_binascii;
extern const qn_obj_module_t qn_module_collections;
extern const qn_obj_module_t qn_module_errno;
extern const qn_obj_module_t qn_module_io;
extern const qn_obj_module_t qn_module_json;
extern const qn_obj_module_t qn_module_select;

// The globals of builtins and sys (fixed ordered dictionaries).
extern const qn_obj_dict_t qn_module_builtins_globals;
extern const qn_obj_dict_t qn_module_sys_globals;

// Module name -> module object, in table order. The first always wins over a file on sys.path;
// the extensible one is consulted only when no file of that name is found.
extern const qn_map_t qn_builtin_module_map;
extern const qn_map_t qn_builtin_extensible_module_map;

// The module registered in sys.modules under name, else a new one (globals holding __name__) that is
// registered and returned.
qn_obj_t qn_obj_new_module(qstr module_name);

// A built-in module of that name from one table, or null. A module with an __init__ attribute has it
// called on every lookup (built-in modules are never entered in sys.modules). `usys` gives sys.
qn_obj_t qn_module_get_builtin(qstr module_name, bool extensible);

// The attribute and print slots of the module type.
void module_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest);
void module_print(const qn_print_t *print, qn_obj_t self_in, qn_print_kind_t kind);

// Mutable attributes of a constant module: keys is a zero-terminated list of names, values the words
// they live in. Handles load, store and delete of a listed name (dest as for the attr slot).
void qn_module_generic_attr(qstr attr, qn_obj_t *dest, const uint16_t *keys, qn_obj_t *values);
// The mutable attributes of sys (path).
void qn_module_sys_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest);

// The globals dictionary of a module object.
static inline qn_obj_dict_t *qn_obj_module_get_globals(qn_obj_t module) {
    return ((qn_obj_module_t *)QN_OBJ_TO_PTR(module))->globals;
}

// The built-in functions other parts call directly.
qn_obj_t qn_builtin___import__(size_t n_args, const qn_obj_t *args);
qn_obj_t qn_builtin___import___default(size_t n_args, const qn_obj_t *args);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin___import___obj);
QN_DECLARE_CONST_FUN_OBJ_1(qn_builtin___repl_print___obj);
QN_DECLARE_CONST_FUN_OBJ_KW(qn_builtin_print_obj);
QN_DECLARE_CONST_FUN_OBJ_1(qn_builtin_repr_obj);
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_builtin_help_obj);

// A print target that writes through the write method of a Python object (print's file=).
void qn_print_init_for_object(qn_print_t *print, qn_obj_t file);

// sys.exit.
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_sys_exit_obj);
