// The `sys` module: the search path and loaded modules of the run, argv, version data, exit,
// print_exception and the console streams. Relies on py/objmodule.h, the interpreter state, the
// exception printer and py/sys_stdio.h.
#include "py/constobj.h"
#include "py/map.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/sys_stdio.h"

// ---------------------------------------------------------------------------------------------------
// Functions.

static qn_obj_t sys_exit(size_t n_args, const qn_obj_t *args) {
    // The function has no return statement because both paths leave by raising SystemExit. Without
    // an argument the bare type is raised; with one, that object becomes the exception's single
    // argument, so sys.exit(3) raises SystemExit(3).
    if (n_args == 0) {
        qn_raise_type(&qn_type_SystemExit);
    }
    qn_raise_obj(qn_obj_new_exception_arg1(&qn_type_SystemExit, args[0]));
}
// The bounds 0 and 1 are what let sys_exit read args[0] whenever n_args is not zero.
QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(qn_sys_exit_obj, 0, 1, sys_exit);

static qn_obj_t sys_print_exception(size_t n_args, const qn_obj_t *args) {
    // The count has to be tested first, since args[1] does not exist in a call with one argument.
    // An explicit None means the console, just like leaving the argument out.
    if (n_args == 1 || args[1] == qn_const_none) {
        qn_obj_print_exception(&qn_plat_print, args[0]);
    } else {
        // This print target lives on the stack, so it may be used only until the function returns.
        qn_print_t print;
        qn_print_init_for_object(&print, args[1]);
        qn_obj_print_exception(&print, args[0]);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_print_exception_obj, 1, 2, sys_print_exception);

// ---------------------------------------------------------------------------------------------------
// sys.implementation: a tuple whose items also answer to field names.

static const uint16_t implementation_fields[] = {QN_QSTR_name, QN_QSTR_version, QN_QSTR__machine, QN_QSTR__qnb};
// This count also sets the length of sys_implementation_obj. A name added to the list needs a
// value at the same position there, because names and items are matched by index alone.
#define IMPLEMENTATION_FIELDS (sizeof(implementation_fields) / sizeof(implementation_fields[0]))

// Writes the items in repr form whatever kind asks for, so str() and repr() give the same text,
// beginning "(name=". Indexing implementation_fields by item relies on len being
// IMPLEMENTATION_FIELDS, as it is in sys_implementation_obj.
static void implementation_print(const qn_print_t *print, qn_obj_t o, qn_print_kind_t kind) {
    const qn_obj_tuple_t *self = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
    qn_print_str(print, "(");
    for (size_t i = 0; i < self->len; i++) {
        qn_printf(print, i == 0 ? "%q=" : ", %q=", implementation_fields[i]);
        qn_obj_print_helper(print, self->items[i], PRINT_REPR);
    }
    qn_print_str(print, ")");
}

static void implementation_attr(qn_obj_t o, qstr attr, qn_obj_t *dest) {
    // dest[0] is null when an attribute is being loaded. For a store or delete, returning with
    // dest untouched leaves the request unhandled.
    if (dest[0] != QN_OBJ_NULL) {
        return;  // read-only
    }
    const qn_obj_tuple_t *self = (const qn_obj_tuple_t *)QN_OBJ_TO_PTR(o);
    // A field's position is its item's position: _machine is found at index 2, so items[2], the
    // machine string, is returned.
    for (size_t i = 0; i < IMPLEMENTATION_FIELDS; i++) {
        if (implementation_fields[i] == attr) {
            dest[0] = self->items[i];
            return;
        }
    }
    dest[1] = QN_OBJ_SENTINEL;  // tuple methods (count, index) from the parent's table
}

static const qn_rom_map_elem_t implementation_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_count), QN_ROM_PTR(&qn_obj_tuple_count_obj)},
    {QN_ROM_QSTR(QN_QSTR_index), QN_ROM_PTR(&qn_obj_tuple_index_obj)},
};
static QN_DEFINE_CONST_DICT(implementation_locals_dict, implementation_locals_table);

// Apart from print and attr, the operation handlers are the tuple's own. They work because
// sys_implementation_obj has the layout of a constant tuple and differs only in its type pointer.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(sys_implementation_type, QN_QSTR_implementation, QN_TYPE_FLAG_EQ_ANY_TYPE, print,
                                implementation_print, unary_op, qn_obj_tuple_unary_op, binary_op,
                                qn_obj_tuple_binary_op, attr, implementation_attr, subscr, qn_obj_tuple_subscr, iter,
                                (const void *)qn_obj_tuple_getiter, parent, &qn_type_tuple, locals_dict,
                                &implementation_locals_dict);

// The release numbers are written by hand in more than one place: 3.4.0 again in
// sys_version_info_obj and 11.0.0 in sys_implementation_version_obj, so they have to be changed
// together.
static QN_DEFINE_CONST_STR_OBJ(sys_version_obj, "3.4.0; Korvane 11.0.0-alpha.1 on 2026-09-24");
static QN_DEFINE_CONST_STR_OBJ(sys_machine_obj, "Raspberry Pi Pico 2 with rp2350a");

static const qn_const_tuple_n_t<3> sys_version_info_obj = {
    {&qn_type_tuple}, 3, {QN_ROM_INT(3), QN_ROM_INT(4), QN_ROM_INT(0)}};
static const qn_const_tuple_n_t<4> sys_implementation_version_obj = {
    {&qn_type_tuple}, 4, {QN_ROM_INT(11), QN_ROM_INT(0), QN_ROM_INT(0), QN_ROM_QSTR(QN_QSTR_)}};
// _qnb: the compiled-bytecode format word, version 6 in the low byte and sub-version 3 in bits 8-9.
static const qn_const_tuple_n_t<IMPLEMENTATION_FIELDS> sys_implementation_obj = {
    {&sys_implementation_type},
    IMPLEMENTATION_FIELDS,
    {QN_ROM_QSTR(QN_QSTR_korvane), QN_ROM_PTR(&sys_implementation_version_obj), QN_ROM_PTR(&sys_machine_obj),
     QN_ROM_INT(6 | (3 << 8))}};

// maxsize = 2**31 - 1, an int object beyond the small-integer range, with its digits in flash.
static const mpz_dig_t sys_maxsize_digits[2] = {0xffff, 0x7fff};
// The value is 0x7fff * 65536 + 0xffff = 2147483647, least significant digit first. The 1 is
// fixed_dig, which keeps the mpz code from freeing the array; the cast drops const only to fit the
// field, and the digits must not be written.
static const qn_obj_int_t sys_maxsize_obj = {{&qn_type_int}, {0, 1, 2, 2, (mpz_dig_t *)sys_maxsize_digits}};

// ---------------------------------------------------------------------------------------------------
// The module.

static const uint16_t sys_mutable_keys[] = {QN_QSTR_path, 0};

// path has no entry in the globals table; it is served from the sys_mutable slots of the
// interpreter state instead. No length is passed with the key list, so its closing 0 has to stay
// last.
void qn_module_sys_attr(qn_obj_t self_in, qstr attr, qn_obj_t *dest) {
    qn_module_generic_attr(attr, dest, sys_mutable_keys, &qn_state_ctx.vm.sys_mutable);
}

// The table is constant, yet argv and modules change during a run: their entries hold addresses
// inside qn_state_ctx, so the contents can change while the addresses stay fixed.
static const qn_rom_map_elem_t sys_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_sys)},
    {QN_ROM_QSTR(QN_QSTR_argv), QN_ROM_PTR(&qn_state_ctx.vm.qn_sys_argv_obj)},
    {QN_ROM_QSTR(QN_QSTR_version), QN_ROM_PTR(&sys_version_obj)},
    {QN_ROM_QSTR(QN_QSTR_version_info), QN_ROM_PTR(&sys_version_info_obj)},
    {QN_ROM_QSTR(QN_QSTR_implementation), QN_ROM_PTR(&sys_implementation_obj)},
    {QN_ROM_QSTR(QN_QSTR_platform), QN_ROM_QSTR(QN_QSTR_Zephyr)},
    {QN_ROM_QSTR(QN_QSTR_byteorder), QN_ROM_QSTR(QN_QSTR_little)},
    {QN_ROM_QSTR(QN_QSTR_maxsize), QN_ROM_PTR(&sys_maxsize_obj)},
    {QN_ROM_QSTR(QN_QSTR_exit), QN_ROM_PTR(&qn_sys_exit_obj)},
    {QN_ROM_QSTR(QN_QSTR_print_exception), QN_ROM_PTR(&sys_print_exception_obj)},
    {QN_ROM_QSTR(QN_QSTR_stdin), QN_ROM_PTR(&qn_sys_stdin_obj)},
    {QN_ROM_QSTR(QN_QSTR_stdout), QN_ROM_PTR(&qn_sys_stdout_obj)},
    {QN_ROM_QSTR(QN_QSTR_stderr), QN_ROM_PTR(&qn_sys_stderr_obj)},
    {QN_ROM_QSTR(QN_QSTR_modules), QN_ROM_PTR(&qn_state_ctx.vm.qn_loaded_modules_dict)},
};
QN_DEFINE_MODULE(qn_module_sys, sys_module_globals_table);
