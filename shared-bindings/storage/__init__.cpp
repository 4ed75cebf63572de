// The `storage` module's functions: argument parsing and checks, then one common_hal call each.
// Relies on shared-bindings/storage/__init__.h, extmod/vfs_fat.h and py/map.h (keyword arguments).
#include "shared-bindings/storage/__init__.h"
#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/map.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Keyword arguments: only the names listed are accepted.
static qn_obj_t kw_take(qn_map_t *kw_args, qstr name, qn_obj_t dflt, size_t *used) {
    qn_map_elem_t *e = qn_map_lookup(kw_args, QN_OBJ_NEW_QSTR(name), QN_MAP_LOOKUP);
    if (e == nullptr) {
        return dflt;
    }
    (*used)++;
    return e->value;
}

static void kw_check_all_used(qn_map_t *kw_args, size_t used) {
    if (used != kw_args->used) {
        qn_raise_TypeError(QN_ERROR_TEXT("unexpected keyword argument"));
    }
}

// The keyword-only options must not be given by position (erase_filesystem(True) erases nothing).
static void check_positional_at_most(size_t n_args, size_t max) {
    if (n_args > max) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                          (int)max, (int)n_args);
    }
}

static qn_obj_t storage_mount(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    size_t used = 0;
    qn_obj_t readonly = kw_take(kw_args, QN_QSTR_readonly, qn_const_false, &used);
    kw_check_all_used(kw_args, used);
    check_positional_at_most(n_args, 2);
    if (!qn_obj_is_type(args[0], &qn_fat_vfs_type)) {
        qn_raise_TypeError(QN_ERROR_TEXT("filesystem must be a VfsFat"));
    }
    common_hal_storage_mount(args[0], qn_vfs_path_text(args[1]), qn_obj_is_true(readonly));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 2, storage_mount);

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
    size_t used = 0;
    qn_obj_t readonly = n_args > 1 ? args[1] : qn_const_false;
    if (n_args <= 1) {
        readonly = kw_take(kw_args, QN_QSTR_readonly, qn_const_false, &used);
    }
    qn_obj_t disable = kw_take(kw_args, QN_QSTR_disable_concurrent_write_protection, qn_const_false, &used);
    kw_check_all_used(kw_args, used);
    check_positional_at_most(n_args, 2);
    common_hal_storage_remount(qn_vfs_path_text(args[0]), qn_obj_is_true(readonly), qn_obj_is_true(disable));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 1, storage_remount);

static qn_obj_t storage_getmount(qn_obj_t path) {
    return common_hal_storage_getmount(qn_vfs_path_text(path));
}
static QN_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

static qn_obj_t storage_erase_filesystem(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    size_t used = 0;
    qn_obj_t extended = kw_take(kw_args, QN_QSTR_extended, qn_const_none, &used);
    kw_check_all_used(kw_args, used);
    check_positional_at_most(n_args, 0);
    if (extended != qn_const_none && qn_obj_is_true(extended)) {
        qn_raise_NotImplementedError_varg(QN_ERROR_TEXT("%q=%q"), QN_QSTR_extended, QN_QSTR_True);
    }
    common_hal_storage_erase_filesystem(false);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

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
