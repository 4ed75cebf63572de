// The settings text as /settings.toml on the internal filesystem, read through the supervisor's file
// layer. Relies on filesystem_korvy() and supervisor_vfs.
#include "supervisor/shared/settings_source.h"

#include "supervisor/shared/filesystem.h"

// Feeds the settings reader from an open file through two callbacks. settings_open_file checks the
// mount, opens the file, fills in the callbacks and returns the base inside the caller's storage,
// so that storage must outlive the source. The callbacks cast back from base, which works because
// it is the first member.
static int file_read(settings_source_t *self, byte *buf, size_t len) {
    settings_file_source_t *src = (settings_file_source_t *)self;
    uint32_t count = 0;
    if (supervisor_vfs_read_file(&src->file, buf, (uint32_t)len, &count) != FR_OK) {
        // A failure becomes -1, which stays distinct from the 0 of an end of file.
        return -1;
    }
    return (int)count;
}

static void file_close(settings_source_t *self) {
    supervisor_vfs_close_file(&((settings_file_source_t *)self)->file);
}

settings_source_t *settings_open_file(settings_file_source_t *storage) {
    supervisor_vfs_t *vfs = (supervisor_vfs_t *)filesystem_korvy();
    if (vfs == nullptr || !supervisor_vfs_supported(vfs)) {
        return nullptr;
    }
    storage->file.open = false;
    if (supervisor_vfs_open_file(vfs, "/settings.toml", SUPERVISOR_VFS_READ, 0, &storage->file) != FR_OK) {
        return nullptr;
    }
    storage->base.read = file_read;
    storage->base.close = file_close;
    return &storage->base;
}
