// supervisor.StatusBar: properties console and display (read/write bools) over the status bar's
// settings; the single instance is shared_module_supervisor_status_bar_obj.
#include "shared-bindings/supervisor/StatusBar.h"
#include "supervisor/shared/status_bar.h"

// Makes two status bar switches readable and writable from Python. Getters and setters unwrap the
// object with this helper and call the matching shared-module function, so the settings live in
// the object and not here. The pairs are joined into property objects, listed in the type's
// dictionary, and served by one statically allocated instance at the end.
static supervisor_status_bar_obj_t *status_bar_self(qn_obj_t self_in) {
    return (supervisor_status_bar_obj_t *)QN_OBJ_TO_PTR(self_in);
}

static qn_obj_t supervisor_status_bar_obj_get_console(qn_obj_t self_in) {
    return qn_obj_new_bool(shared_module_supervisor_status_bar_get_console(status_bar_self(self_in)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(supervisor_status_bar_get_console_obj, supervisor_status_bar_obj_get_console);

static qn_obj_t supervisor_status_bar_obj_set_console(qn_obj_t self_in, qn_obj_t enabled) {
    // The value is reduced to its truth before it is stored, so console = 0 and console = None
    // both act as False.
    shared_module_supervisor_status_bar_set_console(status_bar_self(self_in), qn_obj_is_true(enabled));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(supervisor_status_bar_set_console_obj, supervisor_status_bar_obj_set_console);

// The three slots are getter, setter and deleter; None in the last means that the attribute can't
// be deleted.
static const qn_obj_property_t supervisor_status_bar_console_obj = {
    {&qn_type_property},
    {QN_ROM_PTR(&supervisor_status_bar_get_console_obj), QN_ROM_PTR(&supervisor_status_bar_set_console_obj), QN_ROM_NONE}};

static qn_obj_t supervisor_status_bar_obj_get_display(qn_obj_t self_in) {
    return qn_obj_new_bool(shared_module_supervisor_status_bar_get_display(status_bar_self(self_in)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(supervisor_status_bar_get_display_obj, supervisor_status_bar_obj_get_display);

// Same path as the console setter: any Python object is accepted and only its truth value is
// passed on.
static qn_obj_t supervisor_status_bar_obj_set_display(qn_obj_t self_in, qn_obj_t enabled) {
    shared_module_supervisor_status_bar_set_display(status_bar_self(self_in), qn_obj_is_true(enabled));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(supervisor_status_bar_set_display_obj, supervisor_status_bar_obj_set_display);

static const qn_obj_property_t supervisor_status_bar_display_obj = {
    {&qn_type_property},
    {QN_ROM_PTR(&supervisor_status_bar_get_display_obj), QN_ROM_PTR(&supervisor_status_bar_set_display_obj), QN_ROM_NONE}};

static const qn_rom_map_elem_t supervisor_status_bar_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_console), QN_ROM_PTR(&supervisor_status_bar_console_obj)},
    {QN_ROM_QSTR(QN_QSTR_display), QN_ROM_PTR(&supervisor_status_bar_display_obj)},
};
static QN_DEFINE_CONST_DICT(supervisor_status_bar_locals_dict, supervisor_status_bar_locals_dict_table);

// Without the special-accessors flag, assigning to console or display would not reach the setters.
QN_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, QN_QSTR_StatusBar, QN_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &supervisor_status_bar_locals_dict);

// Not const, because the setters change it. The initialiser goes by position, with the type
// pointer first, so it has to follow any change in the field order of supervisor_status_bar_obj_t.
supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj = {{&supervisor_status_bar_type}, true, true, false};
