// The workflows' shared file operations over the supervisor's direct FAT access.
#include "supervisor/shared/workflow.h"
#include "supervisor/shared/web_workflow/web_workflow.h"
#include <stdio.h>
#include <string.h>

// Moves, creates and deletes files and folders by path, and restarts the web workflow on reset.
// The simple operations go straight to supervisor_vfs; the two that handle several folders build
// each path in a fixed stack buffer and stop at the first error, keeping whatever was already made
// or deleted. The size below includes the NUL, so those two take paths of at most 255 bytes.
#define WORKFLOW_PATH_MAX 256

FRESULT supervisor_workflow_move(supervisor_vfs_t *vfs, const char *old_path, const char *new_path) {
    return supervisor_vfs_rename(vfs, old_path, new_path);
}

FRESULT supervisor_workflow_mkdir(supervisor_vfs_t *vfs, uint64_t mtime_ns, const char *path) {
    return supervisor_vfs_mkdir(vfs, path, mtime_ns);
}

FRESULT supervisor_workflow_mkdir_parents(supervisor_vfs_t *vfs, uint64_t mtime_ns, const char *path) {
    char folder[WORKFLOW_PATH_MAX];
    if (strlen(path) >= sizeof folder) {
        return FR_INVALID_NAME;
    }
    // Searching from path + 1 skips the leading slash, so the root is not looked up. For "/a/b/c"
    // the loop handles "/a" and "/a/b"; the last part is made after it.
    for (const char *slash = strchr(path + 1, '/'); slash != NULL; slash = strchr(slash + 1, '/')) {
        size_t len = (size_t)(slash - path);
        memcpy(folder, path, len);
        folder[len] = '\0';
        bool is_dir = false;
        FRESULT res = supervisor_vfs_stat(vfs, folder, &is_dir, NULL, NULL);
        if (res == FR_OK && !is_dir) {
            return FR_EXIST;
        }
        // Only a missing folder is made; another stat error falls through to the return below.
        if (res == FR_NO_FILE && (res = supervisor_vfs_mkdir(vfs, folder, mtime_ns)) != FR_OK) {
            return res;
        }
        if (res != FR_OK) {
            return res;
        }
    }
    return supervisor_vfs_mkdir(vfs, path, mtime_ns);
}

// The first entry of folder path: FR_OK with name "" when it is empty.
static FRESULT first_entry(supervisor_vfs_t *vfs, const char *path, char *name, size_t name_len, bool *is_dir) {
    supervisor_vfs_dir_t dir;
    FRESULT res = supervisor_vfs_opendir(vfs, path, &dir);
    if (res != FR_OK) {
        return res;
    }
    res = supervisor_vfs_readdir(&dir, name, name_len, is_dir, NULL, NULL);
    // Closed before the caller deletes the entry or goes down into it, so no folder stays open
    // during the walk.
    supervisor_vfs_closedir(&dir);
    return res;
}

// Reopens the current folder after each deletion and takes its first entry. With a file x and an
// empty folder s in "/d", listed in that order, it deletes "/d/x", "/d/s", then "/d".
FRESULT supervisor_workflow_delete_recursive(supervisor_vfs_t *vfs, const char *path) {
    char at[WORKFLOW_PATH_MAX];
    size_t root_len = strlen(path);
    if (root_len >= sizeof at) {
        return FR_INVALID_NAME;
    }
    bool is_dir = false;
    FRESULT res = supervisor_vfs_stat(vfs, path, &is_dir, NULL, NULL);
    if (res != FR_OK || !is_dir) {
        return res != FR_OK ? res : supervisor_vfs_unlink(vfs, path);
    }
    memcpy(at, path, root_len + 1);
    // Go down to an empty folder or a file, delete it, and start again from its parent.
    for (;;) {
        char name[WORKFLOW_PATH_MAX];
        bool entry_is_dir = false;
        res = first_entry(vfs, at, name, sizeof name, &entry_is_dir);
        if (res != FR_OK) {
            return res;
        }
        size_t len = strlen(at);
        if (name[0] != '\0') {
            // Checked before writing, since a truncated path could name a different entry.
            if (len + 1 + strlen(name) >= sizeof at) {
                return FR_INVALID_NAME;
            }
            snprintf(at + len, sizeof at - len, "%s%s", at[len - 1] == '/' ? "" : "/", name);
            if (entry_is_dir) {
                continue;
            }
            res = supervisor_vfs_unlink(vfs, at);
            if (res != FR_OK) {
                return res;
            }
            at[len] = '\0';
            continue;
        }
        res = supervisor_vfs_unlink(vfs, at);  // an empty folder
        if (res != FR_OK || len == root_len) {
            return res;
        }
        char *slash = strrchr(at, '/');
        // "/a/b" is cut at its last slash to "/a", while "/a" keeps the slash and becomes "/".
        slash[slash == at] = '\0';  // the parent; "/" stays itself
    }
}

void supervisor_workflow_reset(void) {
    if (supervisor_start_web_workflow()) {
        web_workflow_request_background();
    }
}
