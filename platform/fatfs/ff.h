// Our FAT12/16/32 filesystem library with the classic f_* interface (long names in UTF-8, relative paths,
// partitioned volumes, several volumes at once). Media access goes through diskio.h.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef uint16_t WCHAR;
typedef char TCHAR;
typedef DWORD LBA_t;
typedef DWORD FSIZE_t;

#define FF_MAX_LFN 255              // UTF-16 units in a long name
#define FF_LFN_BUF (FF_MAX_LFN * 3) // UTF-8 bytes a long name may need
#define FF_SFN_BUF 36              // UTF-8 bytes a short name may need (12 characters)
#define FF_FS_LOCK 16               // objects that may be open at once, over all volumes
#define FF_SECTOR_SIZE 512

typedef enum {
    FR_OK = 0,
    FR_DISK_ERR,            // the media failed
    FR_INT_ERR,             // inconsistent on-disk structures or a bad object
    FR_NOT_READY,
    FR_NO_FILE,
    FR_NO_PATH,
    FR_INVALID_NAME,
    FR_DENIED,              // refused: directory full, not empty, read-only...
    FR_EXIST,
    FR_INVALID_OBJECT,
    FR_WRITE_PROTECTED,
    FR_INVALID_DRIVE,
    FR_NOT_ENABLED,
    FR_NO_FILESYSTEM,
    FR_MKFS_ABORTED,
    FR_TIMEOUT,
    FR_LOCKED,              // the object is open and the operation would conflict
    FR_NOT_ENOUGH_CORE,
    FR_TOO_MANY_OPEN_FILES,
    FR_INVALID_PARAMETER,
} FRESULT;

// Filesystem types.
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3

// A volume. The caller sets drv (handed to the disk functions) and part (0: the boot sector at block 0
// or the first FAT partition of an MBR; 1-4: that MBR partition); the rest belongs to the library.
typedef struct {
    void *drv;
    BYTE part;
    BYTE fs_type;     // 0 = not mounted
    BYTE n_fats;
    BYTE wflag;       // win holds changes not yet written
    BYTE fsi_flag;    // bit 0: FSInfo needs writing
    BYTE dirty;       // DIRTY_* bits (ff_internal.h): the boot sector's dirty flag and what it means
    BYTE state_ofs;   // boot sector offset of that flag's byte, 0 = the boot sector has none
    WORD id;          // mount generation; objects opened under an older one are invalid
    WORD n_rootdir;   // FAT12/16 root entries
    WORD csize;       // sectors per cluster
    WORD fsi_sect;    // FSInfo sector offset in the volume (FAT32), 0 = none
    DWORD last_clst;  // allocation hint
    DWORD free_clst;  // free clusters, 0xFFFFFFFF = unknown
    DWORD cdir;       // current directory start cluster, 0 = root
    DWORD n_fatent;   // clusters + 2
    DWORD fsize;      // sectors per FAT
    LBA_t volbase;    // boot sector
    LBA_t volsize;
    LBA_t fatbase;
    LBA_t dirbase;    // root directory: sector (FAT12/16) or cluster (FAT32)
    LBA_t database;
    LBA_t winsect;    // sector held in win, 0xFFFFFFFF = none
    WCHAR lfnbuf[FF_MAX_LFN + 1];
    BYTE win[FF_SECTOR_SIZE];
} FATFS;

typedef struct {
    FATFS *fs;
    WORD id;
    BYTE attr;
    BYTE stat;
    DWORD sclust;      // start cluster (0 = none, or the root for directories)
    FSIZE_t objsize;
} FFOBJID;

typedef struct {
    FFOBJID obj;
    BYTE flag;         // FA_* mode bits plus FA_MODIFIED
    BYTE err;          // sticky error
    FSIZE_t fptr;
    DWORD clust;       // cluster holding fptr - 1 (0 when fptr is 0)
    LBA_t sect;        // sector holding fptr when it is inside a sector
    LBA_t dir_sect;    // the file's directory entry
    UINT dir_ofs;
    DWORD dir_clust;   // start cluster of the directory holding the entry
    DWORD dir_ptr;     // entry offset in that directory
    DWORD *cltbl;      // cluster link map for fast seeking, or NULL
    DWORD old_sclust;  // a truncating open's replaced content: freed once the new one is committed, 0 = none
    int lockid;
} FIL;

typedef struct {
    FFOBJID obj;
    DWORD dptr;        // byte offset of the current entry
    DWORD clust;
    LBA_t sect;        // 0 = end of directory
    DWORD blk_ofs;     // offset of the first long-name entry of the current object, 0xFFFFFFFF = none
    BYTE fn[12];       // short name of the path component, then NS_* flags
    int lockid;
} DIR;

typedef struct {
    FSIZE_t fsize;
    WORD fdate;
    WORD ftime;
    BYTE fattrib;
    TCHAR altname[FF_SFN_BUF + 1];
    TCHAR fname[FF_LFN_BUF + 1];
} FILINFO;

typedef struct {
    BYTE fmt;          // FM_* flags
    BYTE n_fat;        // 1 or 2, 0 = 1
    UINT align;        // erase block in sectors, 0 = the media's: the data area is aligned to it, and so is the
                       // first FAT, so that the boot sector has its erase block to itself
    UINT n_root;       // FAT12/16 root entries, 0 = 512
    DWORD au_size;     // cluster size in bytes, 0 = chosen by volume size
    DWORD serial;      // volume serial number, 0 = derived from the clock
} MKFS_PARM;

// Open modes.
#define FA_READ 0x01
#define FA_WRITE 0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW 0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS 0x10
#define FA_OPEN_APPEND 0x30

// f_mkfs formats.
#define FM_FAT 0x01     // FAT12 or FAT16, by cluster count
#define FM_FAT32 0x02
#define FM_EXFAT 0x04   // not supported
#define FM_ANY 0x07
#define FM_SFD 0x08     // no partition table: the volume starts at block 0

// File attributes.
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_VOL 0x08
#define AM_DIR 0x10
#define AM_ARC 0x20

#define CREATE_LINKMAP ((FSIZE_t)0 - 1)

FRESULT f_mount(FATFS *fs);
FRESULT f_umount(FATFS *fs);
FRESULT f_mkfs(FATFS *fs, const MKFS_PARM *opt, void *work, UINT len);
FRESULT f_getfree(FATFS *fs, DWORD *nclst);
FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn);
FRESULT f_setlabel(FATFS *fs, const TCHAR *label);

FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode);
FRESULT f_close(FIL *fp);
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br);
FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw);
FRESULT f_lseek(FIL *fp, FSIZE_t ofs);
FRESULT f_truncate(FIL *fp);
FRESULT f_sync(FIL *fp);

FRESULT f_opendir(FATFS *fs, DIR *dp, const TCHAR *path);
FRESULT f_closedir(DIR *dp);
FRESULT f_readdir(DIR *dp, FILINFO *fno);

FRESULT f_mkdir(FATFS *fs, const TCHAR *path);
FRESULT f_unlink(FATFS *fs, const TCHAR *path);
FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new);
FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno);
FRESULT f_chmod(FATFS *fs, const TCHAR *path, BYTE attr, BYTE mask);
FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno);
FRESULT f_chdir(FATFS *fs, const TCHAR *path);
FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len);

#define f_eof(fp) ((int)((fp)->fptr == (fp)->obj.objsize))
#define f_error(fp) ((fp)->err)
#define f_tell(fp) ((fp)->fptr)
#define f_size(fp) ((fp)->obj.objsize)
#define f_rewind(fp) f_lseek((fp), 0)
#define f_rewinddir(dp) f_readdir((dp), 0)
