// The FAT library's results as the board's error numbers, and raising them as OSError.
// Relies on the FAT library's FRESULT order (platform/fatfs/ff.h) and py/runtime.h.
#include "extmod/vfs_fat.h"
#include "py/runtime.h"

const byte fresult_to_errno_table[FR_INVALID_PARAMETER + 1] = {
    0,  // FR_OK
    QN_EIO,  // FR_DISK_ERR
    QN_EIO,  // FR_INT_ERR
    QN_EBUSY,  // FR_NOT_READY
    QN_ENOENT,  // FR_NO_FILE
    QN_ENOENT,  // FR_NO_PATH
    QN_EINVAL,  // FR_INVALID_NAME
    QN_EACCES,  // FR_DENIED
    QN_EEXIST,  // FR_EXIST
    QN_EINVAL,  // FR_INVALID_OBJECT
    QN_EROFS,  // FR_WRITE_PROTECTED
    QN_ENODEV,  // FR_INVALID_DRIVE
    QN_ENODEV,  // FR_NOT_ENABLED
    QN_ENODEV,  // FR_NO_FILESYSTEM
    QN_EIO,  // FR_MKFS_ABORTED
    QN_EIO,  // FR_TIMEOUT
    QN_EIO,  // FR_LOCKED
    QN_ENOMEM,  // FR_NOT_ENOUGH_CORE
    24,  // FR_TOO_MANY_OPEN_FILES  // EMFILE
    QN_EINVAL,  // FR_INVALID_PARAMETER
};
static_assert(FR_INVALID_PARAMETER == 19, "one entry per FAT result");

void fat_vfs_raise(FRESULT res) {
    qn_raise_OSError((unsigned)res < QN_ARRAY_SIZE(fresult_to_errno_table) ? fresult_to_errno_table[res] : QN_EIO);
}
