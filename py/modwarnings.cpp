// The `warnings` module: warn() prints "Category: message" to the console, raises it, or stays quiet,
// as the single filter action (simplefilter) says. Relies on py/argcheck.h and the interpreter state.
#include <string.h>
#include "py/argcheck.h"
#include "py/modwarnings.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/qnstate.h"
#include "py/runtime.h"

// The first test guards the cast: only a type object may be read as qn_obj_type_t. A warning
// instance is not a class and gives false.
static bool is_warning_class(qn_obj_t o) {
    return qn_obj_is_type(o, &qn_type_type) &&
           qn_obj_is_subclass_fast((const qn_obj_type_t *)QN_OBJ_TO_PTR(o), &qn_type_Warning);
}

// The category a warning is filed under: the class of a warning instance, else the given one.
static qn_obj_t warning_category(qn_obj_t message, qn_obj_t category) {
    // A warning instance decides the category by itself; whatever was passed as category is then
    // neither used nor checked.
    if (qn_obj_is_exception_instance(message) && qn_obj_exception_match(message, &qn_type_Warning)) {
        return QN_OBJ_FROM_PTR(qn_obj_get_type(message));
    }
    if (category == QN_OBJ_NULL || category == qn_const_none) {
        return QN_OBJ_FROM_PTR(&qn_type_Warning);
    }
    if (!is_warning_class(category)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("category must be a Warning subclass, not '%s'"),
                          qn_obj_get_type_str(category));
    }
    return category;
}

enum { ARG_message, ARG_category, ARG_stacklevel };
static const qn_arg_t warn_args[] = {
    {QN_QSTR_message, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_category, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_stacklevel, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
};

static qn_obj_t warnings_warn(size_t n_args, const qn_obj_t *pos, qn_map_t *kw_args) {
    qn_arg_val_t args[QN_ARRAY_SIZE(warn_args)];
    qn_arg_parse_all(n_args, pos, kw_args, QN_ARRAY_SIZE(warn_args), warn_args, args);
    qn_obj_t message = args[ARG_message].u_obj;
    // The category is settled before the action is looked at, so a wrong category raises TypeError
    // even while warnings are ignored.
    qn_obj_t category = warning_category(message, args[ARG_category].u_obj);
    switch (qn_state_ctx.thread.warnings_action) {
        case WARNINGS_IGNORE:
            return qn_const_none;
        case WARNINGS_ERROR:
            // An exception instance is raised as it is; other messages are wrapped by calling the
            // category with them. This test is wider than the one in warning_category: with the
            // error action, warn(ValueError("x")) raises that ValueError, although its category is
            // Warning.
            if (qn_obj_is_exception_instance(message)) {
                nlr_jump(QN_OBJ_TO_PTR(message));
            }
            nlr_jump(QN_OBJ_TO_PTR(qn_call_function_1(category, message)));
        // The default, always, module and once actions all end up here and behave alike.
        default:
            // Without frame records there is no file and line to show; every call prints.
            qn_printf(&qn_plat_print, "%q: ", (qstr)((const qn_obj_type_t *)QN_OBJ_TO_PTR(category))->name);
            // The str form leaves out quotes: warn("low") prints "Warning: low".
            qn_obj_print_helper(&qn_plat_print, message, PRINT_STR);
            qn_print_str(&qn_plat_print, "\n");
            return qn_const_none;
    }
}
// The minimum of 0 counts positional arguments only, so message may be given by keyword; its
// required flag makes the parser reject a call without it.
static QN_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 0, warnings_warn);

// Action names in the order of qn_warnings_action_t.
static const char *const action_names[] = {"default", "error", "ignore", "always", "module", "once"};

// The category index has a longer name because ARG_category is already an enumerator in this
// scope.
enum { ARG_action, ARG_filter_category, ARG_lineno, ARG_append };
static const qn_arg_t simplefilter_args[] = {
    {QN_QSTR_action, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_category, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_lineno, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
    {QN_QSTR_append, QN_ARG_OBJ, {.u_obj = QN_OBJ_NULL}},
};

static qn_obj_t warnings_simplefilter(size_t n_args, const qn_obj_t *pos, qn_map_t *kw_args) {
    qn_arg_val_t args[QN_ARRAY_SIZE(simplefilter_args)];
    qn_arg_parse_all(n_args, pos, kw_args, QN_ARRAY_SIZE(simplefilter_args), simplefilter_args, args);
    qn_obj_t action_in = args[ARG_action].u_obj, category = args[ARG_filter_category].u_obj;
    // Unlike in warn, None is refused here, as it is neither missing nor a class. The category is
    // checked before the action, so a call with both wrong raises TypeError. A valid category does
    // not narrow the filter.
    if (category != QN_OBJ_NULL && !is_warning_class(category)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("category must be a Warning subclass, not '%s'"),
                          qn_obj_get_type_str(category));
    }
    // Has to come before the string data is read. A non-string action gives the same ValueError as
    // an unknown name.
    if (!qn_obj_is_str(action_in)) {
        qn_raise_ValueError(QN_ERROR_TEXT("invalid action"));
    }
    size_t len;
    const char *action = qn_obj_str_get_data(action_in, &len);
    for (size_t i = 0; i < QN_ARRAY_SIZE(action_names); i++) {
        // The lengths are compared first, so a prefix such as "err" does not match and memcmp
        // stays within both strings. The position found is stored as the enum value: "error" is at
        // index 1, so reordering the names without the enum would select other actions.
        if (strlen(action_names[i]) == len && memcmp(action_names[i], action, len) == 0) {
            // One action serves every category: the board keeps no per-category filter list.
            qn_state_ctx.thread.warnings_action = (qn_warnings_action_t)i;
            return qn_const_none;
        }
    }
    // Reached only when no name matched; the action in force is left as it was.
    qn_raise_ValueError(QN_ERROR_TEXT("invalid action"));
}
static QN_DEFINE_CONST_FUN_OBJ_KW(warnings_simplefilter_obj, 0, warnings_simplefilter);

static const qn_rom_map_elem_t warnings_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_warnings)},
    {QN_ROM_QSTR(QN_QSTR_simplefilter), QN_ROM_PTR(&warnings_simplefilter_obj)},
    {QN_ROM_QSTR(QN_QSTR_warn), QN_ROM_PTR(&warnings_warn_obj)},
};
QN_DEFINE_MODULE(qn_module_warnings, warnings_module_globals_table);
