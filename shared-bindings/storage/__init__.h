// The `storage` module: mounting, unmounting and re-mounting filesystems, who may write the internal
// drive, and erasing it. Relies on shared-module/storage for the work and extmod/vfs_fat.h for VfsFat.
#pragma once
#include "py/obj.h"

void common_hal_storage_mount(qn_obj_t vfs_obj, const char *path, bool readonly);
void common_hal_storage_umount_path(const char *path);
void common_hal_storage_umount_object(qn_obj_t vfs_obj);
void common_hal_storage_remount(const char *path, bool readonly, bool disable_concurrent_write_protection);
qn_obj_t common_hal_storage_getmount(const char *path);
QN_NORETURN void common_hal_storage_erase_filesystem(bool extended);

