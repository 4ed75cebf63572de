// The computer's copies onto the drive, on the main thread: under the block device's hold and the USB
// suspension of auto-reload, through the supervisor's file access, then one trigger for the batch. Relies on
// the host-copy face, the filesystem's locks, supervisor_vfs and auto-reload.
#include "main/host_copy.h"
#include <stdio.h>
#include "platform/host_copy.h"
#include "platform/log.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/supervisor_vfs.h"

static background_callback_t host_copy_callback;

// One file; false when the drive would not take it (the host forgets it all the same, as a copy that failed).
static bool copy_one(supervisor_vfs_t *vfs, uint32_t id, const char *name) {
    char path[260];
    snprintf(path, sizeof path, "/%s", name);
    supervisor_vfs_file_t file;
    if (supervisor_vfs_open_file(vfs, path, SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE, 0, &file) !=
        FR_OK) {
        return false;
    }
    char buf[512];
    uint32_t offset = 0;
    bool ok = true;
    int32_t n;
    while (ok && (n = host_copy_read(id, offset, buf, sizeof buf)) > 0) {
        uint32_t written = 0;
        ok = supervisor_vfs_write_file(&file, buf, (uint32_t)n, &written) == FR_OK && written == (uint32_t)n;
        offset += (uint32_t)n;
    }
    return supervisor_vfs_close_file(&file) == FR_OK && ok && n == 0;
}

static void copy_waiting_files(void *) {
    fs_user_mount_t *korvy = filesystem_korvy();
    if (korvy == nullptr || !(korvy->blockdev.flags & QN_BLOCKDEV_FLAG_USB_WRITABLE)) {
        return;  // read-only to the computer while Python may write it; the files wait
    }
    if (!blockdev_lock(korvy)) {
        return;  // a workflow is writing; asked again shortly
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    filesystem_set_ignore_write_protection(korvy, true);  // these writes are the computer's, not Python's
    char name[256];
    uint32_t id;
    bool copied = false;
    while (host_copy_next(name, sizeof name, &id)) {
        if (!copy_one((supervisor_vfs_t *)korvy, id, name)) {
            printk("Host copy of %s failed\n", name);
        }
        host_copy_done(id);
        copied = true;
    }
    filesystem_set_ignore_write_protection(korvy, false);
    filesystem_flush();
    blockdev_unlock(korvy);
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    if (copied) {
        autoreload_trigger();  // the computer's synchronise
    }
}

// Interrupt context.
static void host_copy_waiting(void) {
    background_callback_add(&host_copy_callback, copy_waiting_files, nullptr);
}

void host_copy_init(void) {
    host_copy_start(host_copy_waiting);
}
