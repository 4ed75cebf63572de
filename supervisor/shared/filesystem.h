// The internal filesystem: bring-up (mount, or create the KORVY volume with its starter files), the
// periodic flush, who may write it (USB host, Python, workflows) and the locks. Relies on extmod/vfs_fat.h.
#pragma once
#include <stdbool.h>
#include "extmod/vfs_fat.h"

bool filesystem_init(bool create_allowed, bool force_create);
// How the internal volume is formatted (see filesystem.cpp); the flash must be initialised.
void filesystem_mkfs_options(MKFS_PARM *opt);
// Puts the internal filesystem's root entry back at the end of the mount table when a program
// unmounted it; it lives for the whole uptime.
void filesystem_restore_root(void);
bool filesystem_present(void);
fs_user_mount_t *filesystem_korvy(void);
// The mount record holding path (NULL when no mount covers it), with *path_under_mount the path below it.
fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount);
void filesystem_flush(void);
void filesystem_tick(void);
void filesystem_background(void);

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection);

// Workflow operations: nested; refused while the USB host holds the block device.
bool filesystem_lock(fs_user_mount_t *vfs);
void filesystem_unlock(fs_user_mount_t *vfs);
// The USB host's exclusive hold on the block device.
bool blockdev_lock(fs_user_mount_t *vfs);
void blockdev_unlock(fs_user_mount_t *vfs);
