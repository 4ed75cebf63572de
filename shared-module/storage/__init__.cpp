// The work of the `storage` module: the mount rules, re-mounting the internal drive for Python or the
// USB host, and erasing it. Relies on extmod/vfs.h, supervisor/shared/filesystem.h, the delay and the
// port's reset face.
#include <string.h>
#include "extmod/vfs.h"
#include "py/runtime.h"
#include "shared-bindings/storage/__init__.h"
#include "supervisor/port_reset.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/filesystem.h"

void common_hal_storage_mount(qn_obj_t vfs_obj, const char *path, bool readonly) {
    const char *abs = qn_vfs_make_abs_path(path);
    if (strcmp(abs, "/") != 0) {
        if (qn_vfs_import_stat(abs) != QN_IMPORT_STAT_DIR) {
            qn_raise_RuntimeError(QN_ERROR_TEXT("Mount point directory missing"));
        }
    }
    // Already a mount point, or inside a mount other than the root: refused.
    const char *below;
    qn_vfs_mount_t *holder = qn_vfs_lookup_path(abs, &below);
    if (qn_vfs_find_mount(abs) != nullptr || (holder != QN_VFS_NONE && holder != QN_VFS_ROOT && holder->len > 1)) {
        qn_raise_OSError(QN_EPERM);
    }
    qn_obj_t call[4];
    qn_load_method(vfs_obj, QN_QSTR_mount, call);
    call[2] = qn_obj_new_bool(readonly);
    call[3] = qn_const_false;
    qn_call_method_n_kw(2, 0, call);
    fs_user_mount_t *vfs = (fs_user_mount_t *)QN_OBJ_TO_PTR(vfs_obj);
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, true);
    qn_vfs_mount_insert(vfs_obj, abs);
}

void common_hal_storage_umount_path(const char *path) {
    qn_vfs_umount(qn_obj_new_str_from_cstr(qn_vfs_make_abs_path(path)));
}

void common_hal_storage_umount_object(qn_obj_t vfs_obj) {
    qn_vfs_umount(vfs_obj);
}

qn_obj_t common_hal_storage_getmount(const char *path) {
    qn_vfs_mount_t *m = qn_vfs_find_mount(qn_vfs_make_abs_path(path));
    if (m == nullptr) {
        qn_raise_OSError(QN_EINVAL);
    }
    return m->obj;
}

void common_hal_storage_remount(const char *path, bool readonly, bool disable_concurrent_write_protection) {
    qn_vfs_mount_t *m = qn_vfs_find_mount(qn_vfs_make_abs_path(path));
    if (m == nullptr || !qn_obj_is_type(m->obj, &qn_fat_vfs_type)) {
        qn_raise_OSError(QN_EINVAL);
    }
    fs_user_mount_t *vfs = (fs_user_mount_t *)QN_OBJ_TO_PTR(m->obj);
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, !disable_concurrent_write_protection);
    blockdev_unlock(vfs);
}

void common_hal_storage_erase_filesystem(bool extended) {
    // USB would be disconnected here; this port has nothing to disconnect yet.
    qn_hal_delay_ms(1000);
    filesystem_init(false, true);
    port_select_normal_run_mode_on_next_reset();
    port_reset();
}
