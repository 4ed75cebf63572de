// The `storage` module's functions: argument parsing and checks, then one common_hal call each.
// Relies on shared-bindings/storage/__init__.h, extmod/vfs_fat.h and py/argcheck.h.
#include "shared-bindings/storage/__init__.h"
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Turns Python calls on the storage module into common_hal calls. Each function parses its
// arguments against a static table, rejects what it can judge from type or value alone, converts
// paths to C text and passes the rest on. Errors leave as Python exceptions, so code after a check
// can rely on it. The USB drive functions do no work and raise at once. No state is kept here
// between calls.
static qn_obj_t storage_mount(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_filesystem, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_mount_path, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_readonly, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    // The enum indexes vals and must keep the order of the allowed table: a new entry goes in the
    // same place in both.
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // This check has to come before the mount call, so that mount(5, "/sd") ends in a TypeError
    // here and the layer below gets only VfsFat objects from this function.
    if (!qn_obj_is_type(vals[ARG_filesystem].u_obj, &qn_fat_vfs_type)) {
        qn_raise_TypeError(QN_ERROR_TEXT("filesystem must be a VfsFat"));
    }
    common_hal_storage_mount(vals[ARG_filesystem].u_obj, qn_vfs_path_text(vals[ARG_mount_path].u_obj),
                             vals[ARG_readonly].u_bool);
    return qn_const_none;
}
// The 2 is the least number of positional arguments, so filesystem and mount_path are given by
// position; readonly is accepted only by keyword.
static QN_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 2, storage_mount);

// Accepts either form of naming a mount: umount("/sd") goes by path, while any argument that is
// not a str is passed on as the filesystem object itself, without a type check here.
static qn_obj_t storage_umount(qn_obj_t mnt) {
    if (qn_obj_is_str(mnt)) {
        common_hal_storage_umount_path(qn_vfs_path_text(mnt));
    } else {
        common_hal_storage_umount_object(mnt);
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

static qn_obj_t storage_remount(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // Unlike in mount, readonly may be positional here, so remount("/", True) is valid; the
    // write-protection switch still has to be named.
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_mount_path, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_readonly, QN_ARG_BOOL, {.u_bool = false}},
        {QN_QSTR_disable_concurrent_write_protection, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    common_hal_storage_remount(qn_vfs_path_text(vals[ARG_mount_path].u_obj), vals[ARG_readonly].u_bool,
                               vals[ARG_disable_concurrent_write_protection].u_bool);
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 1, storage_remount);

static qn_obj_t storage_getmount(qn_obj_t path) {
    return common_hal_storage_getmount(qn_vfs_path_text(path));
}
static QN_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

static qn_obj_t storage_erase_filesystem(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // Keyword-only: erase_filesystem(True) must not erase anything.
    static const qn_arg_t allowed[] = {{QN_QSTR_extended, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}}};
    qn_arg_val_t extended;
    qn_arg_parse_all(n_args, args, kw_args, 1, allowed, &extended);
    // The argument is taken as an object, not a bool, so that None counts as not given. Leaving it
    // out, None and False all go on to the erase; a true value raises NotImplementedError with the
    // text "extended=True" before anything is erased.
    if (extended.u_obj != qn_const_none && qn_obj_is_true(extended.u_obj)) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("%q=%q"), QN_QSTR_extended, QN_QSTR_True);
    }
    // Declared QN_NORETURN, which is why no return value follows.
    common_hal_storage_erase_filesystem(false);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// Takes no arguments and raises on each call; the three function objects below share it, so
// enabling and disabling behave alike.
static qn_obj_t storage_usb_drive_change(void) {
    qn_raise_RuntimeError(QN_ERROR_TEXT("Cannot change USB devices now"));
}
static QN_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_usb_drive_change);
static QN_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_usb_drive_change);
static QN_DEFINE_CONST_FUN_OBJ_0(storage_unsafe_disable_usb_drive_obj, storage_usb_drive_change);

static const qn_rom_map_elem_t storage_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_storage)},
    {QN_ROM_QSTR(QN_QSTR_mount), QN_ROM_PTR(&storage_mount_obj)},
    {QN_ROM_QSTR(QN_QSTR_umount), QN_ROM_PTR(&storage_umount_obj)},
    {QN_ROM_QSTR(QN_QSTR_remount), QN_ROM_PTR(&storage_remount_obj)},
    {QN_ROM_QSTR(QN_QSTR_getmount), QN_ROM_PTR(&storage_getmount_obj)},
    {QN_ROM_QSTR(QN_QSTR_erase_filesystem), QN_ROM_PTR(&storage_erase_filesystem_obj)},
    {QN_ROM_QSTR(QN_QSTR_disable_usb_drive), QN_ROM_PTR(&storage_disable_usb_drive_obj)},
    {QN_ROM_QSTR(QN_QSTR_enable_usb_drive), QN_ROM_PTR(&storage_enable_usb_drive_obj)},
    {QN_ROM_QSTR(QN_QSTR_unsafe_disable_usb_drive), QN_ROM_PTR(&storage_unsafe_disable_usb_drive_obj)},
    {QN_ROM_QSTR(QN_QSTR_VfsFat), QN_ROM_PTR(&qn_fat_vfs_type)},
};
QN_DEFINE_MODULE(qn_module_storage, storage_module_globals_table);
