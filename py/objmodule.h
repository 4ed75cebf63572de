// Module objects, the one way to define a native module, the constant modules builtins, sys, __future__ and
// __main__, and the face of the module registry. Relies on py/obj.h, the dictionaries of py/objdict.h and
// the state.
#pragma once
#include "py/obj.h"

// Defines the native module object name over its globals: table, a constant array of qn_rom_map_elem_t
// starting with __name__, whose size the compiler counts. The dictionary is name##_globals.
#define QN_DEFINE_MODULE(name, table)            \
    extern const qn_obj_module_t name;           \
    QN_DEFINE_CONST_DICT(name##_globals, table); \
    const qn_obj_module_t name = {{&qn_type_module}, (qn_obj_dict_t *)&name##_globals}

// The module objects the core itself refers to.
extern const qn_obj_module_t qn_module_builtins;
extern const qn_obj_module_t qn_module_sys;
extern const qn_obj_module_t qn_module___future__;
extern const qn_obj_module_t qn_module___main__;

// The globals of builtins and sys (fixed ordered dictionaries).
extern const qn_obj_dict_t qn_module_builtins_globals;
extern const qn_obj_dict_t qn_module_sys_globals;

// The module registry, provided above all modules (main/module_registry.cpp): module name -> module
// object, in table order. The first always wins over a file on sys.path; the extensible one is consulted
// only when no file of that name is found.
extern const qn_map_t qn_builtin_module_map;
extern const qn_map_t qn_builtin_extensible_module_map;

// The module registered in sys.modules under name, else a new one (globals holding __name__) that is
// registered and returned.
qn_obj_t qn_obj_new_module(qstr module_name);

// A built-in module of that name from one table of the registry, or null (py/builtinimport.cpp). A module
// with an __init__ attribute has it called on every lookup (built-in modules are never entered in
// sys.modules). `usys` gives sys.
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
// exit and quit (py/objquitter.cpp).
extern const qn_obj_singleton_t qn_builtin_exit_obj;
extern const qn_obj_singleton_t qn_builtin_quit_obj;

// A print target that writes through the write method of a Python object (print's file=).
void qn_print_init_for_object(qn_print_t *print, qn_obj_t file);

// sys.exit.
QN_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(qn_sys_exit_obj);
