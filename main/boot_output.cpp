// boot_out.txt: what boot.py's run printed, written only when it differs from the file's content, so an
// unchanged boot leaves the drive untouched. Relies on the supervisor's file access and the filesystem.
#include "main/boot_output.h"
#include <string.h>
#include "platform/semihost.h"
#include "py/misc.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/supervisor_vfs.h"

static const char boot_out_path[] = "/boot_out.txt";

// The file holds exactly text, no more and no less.
static bool file_holds(supervisor_vfs_t *vfs, const char *text, size_t len) {
    supervisor_vfs_file_t file;
    if (supervisor_vfs_open_file(vfs, boot_out_path, SUPERVISOR_VFS_READ, 0, &file) != FR_OK) {
        return false;
    }
    char *buf = (char *)m_malloc_maybe(len + 1);
    uint32_t count = 0;
    bool same = buf != nullptr && supervisor_vfs_read_file(&file, buf, (uint32_t)len + 1, &count) == FR_OK &&
                count == len && memcmp(buf, text, len) == 0;
    m_free(buf);
    supervisor_vfs_close_file(&file);
    return same;
}

static bool file_exists(supervisor_vfs_t *vfs) {
    supervisor_vfs_file_t file;
    if (supervisor_vfs_open_file(vfs, boot_out_path, SUPERVISOR_VFS_READ, 0, &file) != FR_OK) {
        return false;
    }
    supervisor_vfs_close_file(&file);
    return true;
}

void boot_output_write_if_changed(const char *text, size_t len) {
    supervisor_vfs_t *vfs = (supervisor_vfs_t *)filesystem_korvy();
    if (vfs == nullptr || file_holds(vfs, text, len)) {
        return;
    }
    // A board reset in a loop by boot.py would otherwise wear the flash as fast as it can restart. A board
    // that a debug probe started for one run, writing the file for the first time, is in no such loop.
    bool first_write_of_a_run = semihost_active() && !file_exists(vfs);
    if (!first_write_of_a_run) {
        qn_hal_delay_ms(1000);
    }
    supervisor_vfs_file_t file;
    if (supervisor_vfs_open_file(vfs, boot_out_path, SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE, 0,
                                 &file) != FR_OK) {
        return;
    }
    uint32_t count;
    supervisor_vfs_write_file(&file, text, (uint32_t)len, &count);
    supervisor_vfs_close_file(&file);
    filesystem_flush();
}
