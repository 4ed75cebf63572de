// The virtual filesystem: the mount table mapping absolute paths to filesystem objects, path normalisation,
// the built-in open and the os-level operations. Relies on py/runtime.h and the interpreter state.
#pragma once
#include "py/obj.h"
#include "py/qnhost.h"

#define QN_S_IFDIR (0x4000)
#define QN_S_IFREG (0x8000)

// Block-device flag bits.
#define QN_BLOCKDEV_FLAG_NATIVE (0x01)          // read/write/ioctl are direct functions
#define QN_BLOCKDEV_FLAG_FREE_OBJ (0x02)        // the record was made from Python (heap)
#define QN_BLOCKDEV_FLAG_HAVE_IOCTL (0x04)
#define QN_BLOCKDEV_FLAG_NO_FILESYSTEM (0x08)
#define QN_BLOCKDEV_FLAG_USB_WRITABLE (0x10)
#define QN_BLOCKDEV_FLAG_CONCURRENT_WRITE_PROTECTED (0x20)
#define QN_BLOCKDEV_FLAG_LOCKED (0x40)
#define QN_BLOCKDEV_FLAG_IGNORE_WRITE_PROTECTION (0x80)

// Block-device ioctl requests.
#define QN_BLOCKDEV_IOCTL_INIT (1)
#define QN_BLOCKDEV_IOCTL_DEINIT (2)
#define QN_BLOCKDEV_IOCTL_SYNC (3)
#define QN_BLOCKDEV_IOCTL_BLOCK_COUNT (4)
#define QN_BLOCKDEV_IOCTL_BLOCK_SIZE (5)

typedef uint32_t (*qn_vfs_native_readblocks_t)(uint8_t *dest, uint32_t block, uint32_t n);
typedef uint32_t (*qn_vfs_native_writeblocks_t)(const uint8_t *src, uint32_t block, uint32_t n);
typedef bool (*qn_vfs_native_ioctl_t)(uint32_t cmd, uint32_t *result);

// Method calls prepared as (method, self, arg, arg): the argument words are filled at each call. For a
// native device slot 2 of readblocks/writeblocks and slot 0 of ioctl hold the direct function instead.
typedef struct _qn_vfs_blockdev_t {
    uint16_t flags;
    size_t block_size;
    qn_obj_t readblocks[4];
    qn_obj_t writeblocks[4];  // writeblocks[0] null: the device cannot be written
    union {
        qn_obj_t ioctl[4];
        struct {
            qn_obj_t sync[2];
            qn_obj_t count[2];
        } old;
    } u;
} qn_vfs_blockdev_t;

typedef struct _qn_vfs_mount_t {
    const char *str;  // absolute mount path
    size_t len;
    qn_obj_t obj;
    struct _qn_vfs_mount_t *next;
} qn_vfs_mount_t;

// The special lookup results.
#define QN_VFS_NONE ((qn_vfs_mount_t *)1)  // no mount covers the path
#define QN_VFS_ROOT ((qn_vfs_mount_t *)0)  // the path is "/" itself

// The mount holding path, with *path_out the path below it. An absolute path is normalised first ("."
// and ".." resolved, repeated slashes joined), into the heap when one is available, else into a
// buffer that the next call reuses. A relative path goes unchanged to the current mount (without one,
// it counts from the root).
qn_vfs_mount_t *qn_vfs_lookup_path(const char *path, const char **path_out);

// path as an absolute, normalised path text on the heap: joined to the current directory when
// relative, "." and ".." resolved (never above "/"), repeated and trailing slashes removed.
const char *qn_vfs_make_abs_path(const char *path);

// Calls method of the mount's filesystem with the arguments; EPERM for the root, ENODEV for none.
qn_obj_t qn_vfs_proxy_call(qn_vfs_mount_t *vfs, qstr method, size_t n_args, const qn_obj_t *args);

// Puts a filesystem at the head of the table under the absolute path (allocated on the heap).
void qn_vfs_mount_insert(qn_obj_t fs, const char *abs_path);
// Unmount by path text (compared exactly) or by filesystem object; EINVAL when nothing matches.
void qn_vfs_umount(qn_obj_t mnt_in);
// The filesystem mounted exactly at abs_path, or null.
qn_vfs_mount_t *qn_vfs_find_mount(const char *abs_path);
// Unmounts every mount whose record lies on the Python heap (the end of a run).
void qn_vfs_umount_heap_mounts(void);

// The text of a path given as str or bytes, NUL-terminated (a copy unless interned); TypeError for other
// objects, ValueError for an embedded NUL.
const char *qn_vfs_path_text(qn_obj_t path_in);
// TypeError naming arg_name unless o is a str.
void qn_vfs_check_str(qn_obj_t o, qstr arg_name);

// The built-in open(file, mode='r', buffering=-1, encoding=None) and the import stat: qn_vfs_open,
// qn_vfs_open_obj and qn_vfs_import_stat of the core's host face (py/qnhost.h).

// The os-level operations (paths as str or bytes objects).
qn_obj_t qn_vfs_chdir(qn_obj_t path_in);
qn_obj_t qn_vfs_getcwd(void);
qn_obj_t qn_vfs_listdir(size_t n_args, const qn_obj_t *args);
qn_obj_t qn_vfs_mkdir(qn_obj_t path_in);
qn_obj_t qn_vfs_remove(qn_obj_t path_in);
qn_obj_t qn_vfs_rename(qn_obj_t old_path_in, qn_obj_t new_path_in);
qn_obj_t qn_vfs_rmdir(qn_obj_t path_in);
qn_obj_t qn_vfs_stat(qn_obj_t path_in);
qn_obj_t qn_vfs_statvfs(qn_obj_t path_in);
qn_obj_t qn_vfs_utime(qn_obj_t path_in, qn_obj_t times_in);
qn_obj_t qn_vfs_sync(void);
