// The `supervisor` module's table and functions: argument checks and exceptions, one common_hal call each.
// Relies on shared-module/supervisor, the Runtime, RunReason and StatusBar types and the VFS for file checks.
#include "shared-bindings/supervisor/__init__.h"
#include <string.h>
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/supervisor/RunReason.h"
#include "shared-bindings/supervisor/Runtime.h"
#include "shared-bindings/supervisor/StatusBar.h"
#include "shared-module/supervisor/__init__.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/status_bar.h"

// Connects the supervisor module's Python names to the supervisor's services. Functions check
// their arguments first and raise before any state changes, then make one common_hal call;
// choosing the next code file is the longest path, with text checks, file checks and the packing
// of flags into one byte. The module table also publishes the runtime and status bar objects next
// to their types. Two small helpers handle strings, and a third turns a failing stat into a plain
// bool.
static bool is_str(qn_obj_t o) {
    return qn_obj_is_qstr(o) || qn_obj_is_subclass_fast(qn_obj_get_type(o), &qn_type_str);
}

// The text of a str-or-None argument (NULL for None).
static const char *str_or_none(qn_obj_t o, qstr arg_name) {
    if (o == qn_const_none) {
        return nullptr;
    }
    if (!is_str(o)) {
        // arg_name serves only this message: passing 5 as filename reads "filename must be of type
        // str or None, not int". The casts give the variadic call real qstr values, the type that
        // %q reads.
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name, (qstr)QN_QSTR_str,
                                (qstr)QN_QSTR_None, qn_obj_get_type(o)->name);
    }
    return qn_obj_str_get_str(o);
}

// os.stat of the path succeeds; "" is the current directory.
static bool path_exists(const char *path) {
    // Answered without a stat, which lets a filename of None, turned into "" by the caller, pass
    // the check.
    if (path[0] == '\0') {
        return true;
    }
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass and non-zero when an exception jumps back here.
    // Whatever stat raises therefore ends as false, not just a missing file.
    if (nlr_push(&nlr) == 0) {
        qn_vfs_stat(qn_obj_new_str(path, strlen(path)));
        // Needed before the normal return: the handler is a local buffer and must not stay
        // registered once this frame is gone. After an exception it has already been removed.
        nlr_pop();
        return true;
    }
    return false;
}

static qn_obj_t supervisor_reload(void) {
    common_hal_supervisor_reload();
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// The five flags have to stay together and in this order, because the loop that builds the options
// byte reaches them by offset from ARG_reload_on_success.
enum {
    ARG_filename,
    ARG_working_directory,
    ARG_reload_on_success,
    ARG_reload_on_error,
    ARG_sticky_on_success,
    ARG_sticky_on_error,
    ARG_sticky_on_reload,
    NEXT_CODE_ARG_COUNT
};

static qn_obj_t supervisor_set_next_code_file(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    static const qn_arg_t allowed[NEXT_CODE_ARG_COUNT] = {
        {QN_QSTR_filename, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_working_directory, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_reload_on_success, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_reload_on_error, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_sticky_on_success, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_sticky_on_error, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_sticky_on_reload, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    // filename is required yet may be None, so a caller has to say explicitly that no particular
    // file is meant; everything after it is keyword-only, and the flags default to false.
    qn_arg_val_t vals[NEXT_CODE_ARG_COUNT];
    qn_arg_parse_all(n_args, args, kw_args, NEXT_CODE_ARG_COUNT, allowed, vals);
    const char *filename = str_or_none(vals[ARG_filename].u_obj, QN_QSTR_filename);
    const char *working_directory = str_or_none(vals[ARG_working_directory].u_obj, QN_QSTR_working_directory);
    // From here on filename is never NULL, while working_directory stays NULL when it was not
    // given, so the call below can tell the two cases apart.
    if (filename == nullptr) {
        filename = "";
    }
    // The name is tested as given, without joining working_directory to it. Both tests run before
    // the settings are handed over, so a failed call leaves the earlier choice in place.
    if (!path_exists(filename)) {
        qn_raise_ValueError(QN_ERROR_TEXT("File not found"));
    }
    if (working_directory != nullptr && !path_exists(working_directory)) {
        qn_arg_error_invalid(QN_QSTR_working_directory);
    }
    // Entry i belongs to argument ARG_reload_on_success + i. For example, i = 2 is the
    // sticky-on-success bit and reads vals[4], which is ARG_sticky_on_success.
    static const uint8_t option_bits[] = {
        SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS, SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR,
        SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS, SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR,
        SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD};
    uint8_t options = 0;
    for (size_t i = 0; i < QN_ARRAY_SIZE(option_bits); i++) {
        if (vals[ARG_reload_on_success + i].u_bool) {
            options |= option_bits[i];
        }
    }
    common_hal_supervisor_set_next_code_file(filename, working_directory, options);
    return qn_const_none;
}
// With a minimum of 0 positional arguments, filename can also be passed by keyword; the parser
// still insists on it through QN_ARG_REQUIRED.
static QN_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 0, supervisor_set_next_code_file);

static qn_obj_t supervisor_ticks_ms(void) {
    return common_hal_supervisor_ticks_ms();
}
static QN_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

static qn_obj_t supervisor_get_previous_traceback(void) {
    return common_hal_supervisor_get_previous_traceback();
}
static QN_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback);

// Passes the caller's default down as an object, None when omitted, so the lookup below decides
// when to use it.
static qn_obj_t supervisor_get_setting(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_key, ARG_default };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_key, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_default, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t key = vals[ARG_key].u_obj;
    // The type is checked here so that the error names the argument: get_setting(3) reports that
    // key must be str, not int.
    if (!is_str(key)) {
        qn_raise_TypeError_varg(QN_ERROR_TEXT("%q must be of type %q, not %q"), (qstr)QN_QSTR_key, (qstr)QN_QSTR_str,
                                qn_obj_get_type(key)->name);
    }
    return common_hal_supervisor_get_setting(qn_obj_str_get_str(key), vals[ARG_default].u_obj);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(supervisor_get_setting_obj, 0, supervisor_get_setting);

// No display terminal is built on this board: the sizes are checked and there is nothing to restart.
static qn_obj_t supervisor_reset_terminal(qn_obj_t x_pixels, qn_obj_t y_pixels) {
    // Only the conversion matters and its result is dropped: a non-number raises, while zero and
    // negative sizes are accepted.
    qn_obj_get_int(x_pixels);
    qn_obj_get_int(y_pixels);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

static qn_obj_t supervisor_set_usb_identification(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // Raises before parsing, so the outcome is the same for any arguments, including none.
    qn_raise_type(&qn_type_NotImplementedError);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// runtime and status_bar lead to ready-made instances, Runtime and StatusBar to their types.
// SafeModeReason is present as None, so importing the name works but it has no members.
static const qn_rom_map_elem_t supervisor_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_supervisor)},
    {QN_ROM_QSTR(QN_QSTR_runtime), QN_ROM_PTR(&supervisor_runtime_obj)},
    {QN_ROM_QSTR(QN_QSTR_reload), QN_ROM_PTR(&supervisor_reload_obj)},
    {QN_ROM_QSTR(QN_QSTR_RunReason), QN_ROM_PTR(&supervisor_run_reason_type)},
    {QN_ROM_QSTR(QN_QSTR_SafeModeReason), QN_ROM_NONE},
    {QN_ROM_QSTR(QN_QSTR_set_next_code_file), QN_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {QN_ROM_QSTR(QN_QSTR_ticks_ms), QN_ROM_PTR(&supervisor_ticks_ms_obj)},
    {QN_ROM_QSTR(QN_QSTR_get_previous_traceback), QN_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {QN_ROM_QSTR(QN_QSTR_get_setting), QN_ROM_PTR(&supervisor_get_setting_obj)},
    {QN_ROM_QSTR(QN_QSTR_reset_terminal), QN_ROM_PTR(&supervisor_reset_terminal_obj)},
    {QN_ROM_QSTR(QN_QSTR_set_usb_identification), QN_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {QN_ROM_QSTR(QN_QSTR_status_bar), QN_ROM_PTR(&shared_module_supervisor_status_bar_obj)},
    {QN_ROM_QSTR(QN_QSTR_Runtime), QN_ROM_PTR(&supervisor_runtime_type)},
    {QN_ROM_QSTR(QN_QSTR_StatusBar), QN_ROM_PTR(&supervisor_status_bar_type)},
};
QN_DEFINE_MODULE(qn_module_supervisor, supervisor_module_globals_table);
