// One-shot runs for a host: staging files through the supervisor's file access, routing the console, and
// turning a run's return code into the session's status. Relies on the semihost face and supervisor_vfs.
#include "main/host_run.h"
#include <stdio.h>
#include <string.h>
#include "platform/semihost.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/filesystem.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/supervisor_vfs.h"

bool host_run_active(void) {
    return semihost_active();
}

// Does not return, so callers need no error path after it, but must close any open file first.
// Text past 159 characters is cut off.
[[noreturn]] static void give_up(const char *what, const char *path) {
    char line[160];
    snprintf(line, sizeof line, "%s %s", what, path);
    semihost_report(line);
    semihost_exit(HOST_RUN_STATUS_NOT_RUN);
}

// Copies in pieces of up to 512 bytes until a read returns 0: a 1200-byte file takes reads of 512,
// 512 and 176, then an empty one at offset 1200.
static void copy_file(supervisor_vfs_t *vfs, size_t i, const char *path) {
    supervisor_vfs_file_t file;
    if (supervisor_vfs_open_file(vfs, path, SUPERVISOR_VFS_WRITE | SUPERVISOR_VFS_CREATE_OR_TRUNCATE, 0, &file) !=
        FR_OK) {
        give_up("cannot create on the drive:", path);
    }
    char buf[512];
    uint32_t offset = 0;
    for (;;) {
        int32_t n = semihost_file_read(i, offset, buf, sizeof buf);
        if (n < 0) {
            supervisor_vfs_close_file(&file);
            give_up("cannot read the host's file for", path);
        }
        uint32_t written = 0;
        if (n == 0) {
            break;
        }
        // A short count is a failure even with FR_OK, which is how FatFs reports a full volume.
        if (supervisor_vfs_write_file(&file, buf, (uint32_t)n, &written) != FR_OK || written != (uint32_t)n) {
            supervisor_vfs_close_file(&file);
            give_up("the drive is full; cannot write", path);
        }
        offset += (uint32_t)n;
    }
    if (supervisor_vfs_close_file(&file) != FR_OK) {
        give_up("cannot write on the drive:", path);
    }
}

// Entries are handled in the host's order and no parent folder is created here, so a folder must
// be listed before the files inside it.
void host_run_stage_files(bool filesystem_ok) {
    size_t n = semihost_file_count();
    if (!semihost_active() || n == 0) {
        return;
    }
    supervisor_vfs_t *vfs = (supervisor_vfs_t *)filesystem_korvy();
    if (!filesystem_ok || vfs == nullptr) {
        give_up("the board has no drive to put the files on:", "KORVY");
    }
    bool staged_code_py = false;
    for (size_t i = 0; i < n; i++) {
        const char *path;
        bool is_dir;
        semihost_file_info(i, &path, &is_dir);
        if (is_dir) {
            FRESULT res = supervisor_vfs_mkdir(vfs, path, 0);
            // A folder left from an earlier session is reused.
            if (res != FR_OK && res != FR_EXIST) {
                give_up("cannot make the folder on the drive:", path);
            }
        } else {
            copy_file(vfs, i, path);
            staged_code_py = staged_code_py || strcmp(path, "/code.py") == 0;
        }
    }
    filesystem_flush();
    bool is_dir;
    uint32_t size;
    uint64_t mtime;
    // code.txt comes before code.py in the run loop's list, so the staged program would be
    // silently passed over.
    if (staged_code_py && supervisor_vfs_stat(vfs, "/code.txt", &is_dir, &size, &mtime) == FR_OK) {
        give_up("the drive holds code.txt, which the board runs instead of", "code.py");
    }
}

// The host reads the program's output alone, so the status bar (terminal titles sent when the Wi-Fi address
// changes, say) waits until the program is done.
void host_run_program_output(bool on) {
    static bool bar_held;
    if (!semihost_active()) {
        return;
    }
    if (on) {
        supervisor_status_bar_suspend();
        bar_held = true;
        semihost_console_route(SEMIHOST_CONSOLE_OUTPUT);
    } else {
        semihost_console_route(SEMIHOST_CONSOLE_NONE);
        if (bar_held) {  // boot.py's run keeps the suspension the run loop gave it
            bar_held = false;
            supervisor_status_bar_resume();
        }
    }
}

// A shell's view of how the program ended.
static int status_of(int return_code) {
    // Tested first, since the flag alone makes the code non-zero; only the low byte is kept, so
    // 0x03 there gives status 3.
    if (return_code & PYEXEC_FORCED_EXIT) {
        return return_code & 0xff;
    }
    // 130 is the shell convention for an interrupt: 128 plus SIGINT's 2.
    return return_code == PYEXEC_KEYBOARD_INTERRUPT ? 130 : return_code != 0 ? 1 : 0;
}

void host_run_finish(int return_code, bool ran) {
    // Must come before either exit below, as neither returns to flush what the program wrote.
    filesystem_flush();
    if (!ran) {
        give_up("no code file on the drive:", "code.py");
    }
    semihost_exit(status_of(return_code));
}

void host_run_refused(safe_mode_t safe_mode) {
    semihost_report("the board is in safe mode and runs no code:");
    // Routed before the printing, so that the console's safe-mode message reaches the host.
    semihost_console_route(SEMIHOST_CONSOLE_ERROR);
    print_safe_mode_message(safe_mode);
    semihost_exit(HOST_RUN_STATUS_NOT_RUN);
}
