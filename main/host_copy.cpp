// The computer's copies onto the drive, on the main thread: under the block device's hold and the USB
// suspension of auto-reload, through the supervisor's file access, then one trigger for the batch. Relies on
// the host-copy face, the filesystem's locks, supervisor_vfs, the console and auto-reload.
#include "main/host_copy.h"
#include <stdio.h>
#include <string.h>
#include "platform/host_copy.h"
#include "supervisor/flash.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/supervisor_vfs.h"
#include "supervisor/shared/workflow.h"

// The copy lands under this name beside its target, and replaces the target only once it is whole.
#define PARTIAL_NAME ".copying~"

static background_callback_t host_copy_callback;

static const char *reason_for(FRESULT res) {
    switch (res) {
        case FR_INVALID_NAME:
            return "the drive cannot hold that name";
        case FR_DENIED:
            return "the drive is full";
        case FR_EXIST:
            return "something of that name is in the way on the drive";
        default:
            return "the drive could not be written";
    }
}

// FAT would silently drop a trailing dot or space (another name than the computer's): refused instead.
static bool name_fits(const char *name) {
    for (const char *p = name; *p != '\0';) {
        size_t len = strcspn(p, "/");
        if (len == 0 || p[len - 1] == '.' || p[len - 1] == ' ') {
            return false;
        }
        p += len + (p[len] == '/');
    }
    return true;
}

// The folders above path (and path itself when it is a folder), made as needed.
static FRESULT make_folders(supervisor_vfs_t *vfs, const char *path, bool including_last) {
    char folder[260];
    snprintf(folder, sizeof folder, "%s", path);
    if (!including_last) {
        *strrchr(folder, '/') = '\0';  // paths here are absolute
    }
    if (folder[0] == '\0') {
        return FR_OK;  // the root
    }
    FRESULT res = supervisor_workflow_mkdir_parents(vfs, 0, folder);
    bool is_dir = false;
    if (res == FR_EXIST && supervisor_vfs_stat(vfs, folder, &is_dir, nullptr, nullptr) == FR_OK && is_dir) {
        return FR_OK;  // there already
    }
    return res;
}

// Copies the file into partial; nullptr when it is all there, else why not.
static const char *copy_data(supervisor_vfs_t *vfs, uint32_t id, const char *partial) {
    char buf[512];
    int32_t n = host_copy_read(id, 0, buf, sizeof buf);
    if (n < 0) {
        return "it could not be read";
    }
    supervisor_vfs_file_t file;
    FRESULT res = supervisor_vfs_open_file(vfs, partial, SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE, 0,
                                           &file);
    if (res != FR_OK) {
        return reason_for(res);
    }
    const char *why = nullptr;
    for (uint32_t offset = 0; n > 0 && why == nullptr;) {
        uint32_t written = 0;
        res = supervisor_vfs_write_file(&file, buf, (uint32_t)n, &written);
        if (res != FR_OK || written != (uint32_t)n) {
            why = res == FR_OK ? "the drive is full" : reason_for(res);
            break;
        }
        offset += (uint32_t)n;
        if ((n = host_copy_read(id, offset, buf, sizeof buf)) < 0) {
            why = "it could not be read";
        }
    }
    res = supervisor_vfs_close_file(&file);
    return why != nullptr ? why : res != FR_OK ? reason_for(res) : nullptr;
}

// One entry; nullptr when it is on the drive and on flash, else why not (the drive is then as it was).
static const char *copy_one(supervisor_vfs_t *vfs, uint32_t id, const char *name, host_copy_kind_t kind) {
    char path[260], partial[260 + sizeof PARTIAL_NAME];
    if (kind == HOST_COPY_OTHER) {
        return "it is neither a file nor a folder";
    }
    if (snprintf(path, sizeof path, "/%s", name) >= (int)sizeof path || !name_fits(name)) {
        return reason_for(FR_INVALID_NAME);
    }
    FRESULT res = make_folders(vfs, path, kind == HOST_COPY_FOLDER);
    if (res != FR_OK || kind == HOST_COPY_FOLDER) {
        return res != FR_OK ? reason_for(res) : supervisor_flash_flush() ? nullptr : reason_for(FR_DISK_ERR);
    }
    // A name the drive cannot hold is found before anything is written.
    bool is_dir = false;
    res = supervisor_vfs_stat(vfs, path, &is_dir, nullptr, nullptr);
    if (res == FR_INVALID_NAME || (res == FR_OK && is_dir)) {
        return reason_for(res == FR_OK ? FR_EXIST : res);
    }
    snprintf(partial, sizeof partial, "%.*s" PARTIAL_NAME, (int)(strrchr(path, '/') + 1 - path), path);
    const char *why = copy_data(vfs, id, partial);
    if (why == nullptr) {
        res = supervisor_vfs_unlink(vfs, path);
        if (res == FR_OK || res == FR_NO_FILE) {
            res = supervisor_vfs_rename(vfs, partial, path);
        }
        why = res != FR_OK ? reason_for(res) : !supervisor_flash_flush() ? reason_for(FR_DISK_ERR) : nullptr;
    }
    if (why != nullptr) {
        supervisor_vfs_unlink(vfs, partial);
        supervisor_flash_flush();
    }
    return why;
}

// Said once while the computer's files wait for a drive the program holds writable.
static bool told_waiting;

static void copy_waiting_files(void *) {
    fs_user_mount_t *korvy = filesystem_korvy();
    if (korvy == nullptr || !(korvy->blockdev.flags & QN_BLOCKDEV_FLAG_USB_WRITABLE)) {
        // Read-only to the computer while Python may write it: the files wait, and the user is told why.
        if (korvy != nullptr && !told_waiting) {
            serial_write("Files from the computer wait: the program has the drive writable.\r\n");
            told_waiting = true;
        }
        return;
    }
    told_waiting = false;
    if (!blockdev_lock(korvy)) {
        return;  // a workflow is writing; asked again shortly
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    filesystem_set_ignore_write_protection(korvy, true);  // these writes are the computer's, not Python's
    char name[256];
    uint32_t id;
    host_copy_kind_t kind;
    bool copied = false;
    while (host_copy_next(name, sizeof name, &id, &kind)) {
        const char *why = copy_one((supervisor_vfs_t *)korvy, id, name, kind);
        if (why != nullptr) {
            serial_write("Could not copy ");
            serial_write(name);
            serial_write(" from the computer: ");
            serial_write(why);
            serial_write(".\r\n");
        }
        // The computer's own copy goes only once the drive's is whole and on flash.
        host_copy_done(id, why == nullptr);
        copied |= why == nullptr;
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
