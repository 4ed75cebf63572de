// Shared internals of the FAT library: on-disk layout constants, the sector window, cluster chains,
// directory walking, names and the open-object table. Not part of the library's face.
#pragma once
#include "platform/fatfs/diskio.h"
#include "platform/fatfs/ff.h"

#define SS FF_SECTOR_SIZE
#define SZDIRE 32
#define MAX_DIR_BYTES (0x10000u * SZDIRE)  // a directory holds at most 65536 entries
#define DDEM 0xE5                          // first byte of a deleted entry
#define RDDEM 0x05                         // stored instead of a leading 0xE5
#define LLEF 0x40                          // last long-name entry flag
#define AM_LFN 0x0F
#define AM_MASK 0x3F
#define FA_MODIFIED 0x40
#define NO_OFFSET 0xFFFFFFFFu

// Directory entry fields.
#define DIR_Name 0
#define DIR_Attr 11
#define DIR_NTres 12
#define DIR_CrtTime10 13
#define DIR_CrtTime 14
#define DIR_CrtDate 16
#define DIR_LstAccDate 18
#define DIR_FstClusHI 20
#define DIR_ModTime 22
#define DIR_ModDate 24
#define DIR_FstClusLO 26
#define DIR_FileSize 28
#define LDIR_Ord 0
#define LDIR_Chksum 13
#define NTRES_LOWER_BODY 0x08
#define NTRES_LOWER_EXT 0x10

// Name status flags in DIR.fn[11].
#define NSFLAG 11
#define NS_LOSS 0x01    // the short name is not the long name: it needs a numeric tail
#define NS_LFN 0x02     // long-name entries are needed
#define NS_LAST 0x04    // last component of the path
#define NS_BODY 0x08    // body is all lower case
#define NS_EXT 0x10     // extension is all lower case
#define NS_DOT 0x20     // the component is "." or ".."
#define NS_NONAME 0x80  // the path names a directory itself (root, "." or "..")

static inline WORD ld_word(const BYTE *p) {
    return (WORD)(p[0] | (p[1] << 8));
}
static inline DWORD ld_dword(const BYTE *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
static inline void st_word(BYTE *p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}
static inline void st_dword(BYTE *p, DWORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
    p[2] = (BYTE)(v >> 16);
    p[3] = (BYTE)(v >> 24);
}

// FATFS.dirty bits.
#define DIRTY_ON_MEDIA 0x01       // the boot sector's dirty flag is set
#define DIRTY_LOST_CLUSTERS 0x02  // it was found set at the mount: reclaim before the next change
#define DIRTY_UNREPAIRED 0x04     // damage found, or too big to check here: the flag stays, for a PC's checker

// Volume (ff_volume.cpp).
FRESULT ff_find_volume(FATFS *fs, bool write);
FRESULT ff_validate(FFOBJID *obj, FATFS **rfs);
FRESULT ff_sync_window(FATFS *fs);
FRESULT ff_move_window(FATFS *fs, LBA_t sect);
// Points the window at sect without reading it (its contents are zeroed): for sectors about to be
// rewritten entirely.
FRESULT ff_claim_window(FATFS *fs, LBA_t sect);
// Writes every change out (FSInfo too) and synchronises the media; with no file open for writing, the
// dirty flag is cleared first.
FRESULT ff_sync_fs(FATFS *fs);
// Sets the boot sector's dirty flag on the media before a change that could leave clusters allocated but
// unreachable if cut short (allocation, freeing, removing an entry).
FRESULT ff_mark_dirty(FATFS *fs);
// For a volume whose dirty flag was found set at the mount, once it may be written and no file is open for
// writing: mirrors the first FAT into the second and frees every allocated cluster no directory entry
// reaches, then clears the flag. On any inconsistency nothing is freed and the flag stays.
void ff_reclaim_lost_clusters(FATFS *fs);

// Cluster chains (ff_fat.cpp). get_fat returns 0xFFFFFFFF on a disk error and 1 for a cluster out of range.
LBA_t ff_clst2sect(FATFS *fs, DWORD clst);
DWORD ff_get_fat(FATFS *fs, DWORD clst);
FRESULT ff_put_fat(FATFS *fs, DWORD clst, DWORD val);
// Extends the chain after clst (0: a new chain). Returns the next cluster, 0 when the volume is full,
// 1 on an internal error, 0xFFFFFFFF on a disk error.
DWORD ff_create_chain(FATFS *fs, DWORD clst);
// Frees the chain from clst; when pclst is not 0 it becomes the end of the remaining chain.
FRESULT ff_remove_chain(FATFS *fs, DWORD clst, DWORD pclst);
FRESULT ff_clear_cluster(FATFS *fs, DWORD clst);
// Result of ff_get_fat/ff_create_chain turned into a result code for a chain that must continue.
FRESULT ff_chain_error(FATFS *fs, DWORD val);

// Directories (ff_dir.cpp).
DWORD ff_ld_clust(FATFS *fs, const BYTE *dir);
void ff_st_clust(FATFS *fs, BYTE *dir, DWORD cl);
// The start cluster of an entry naming a directory; the root is always 0.
DWORD ff_dir_start_cluster(FATFS *fs, const BYTE *dir);
FRESULT ff_dir_sdi(DIR *dp, DWORD ofs);
FRESULT ff_dir_next(DIR *dp, bool stretch);
BYTE *ff_dir_entry(DIR *dp);  // the current entry in the window (after ff_move_window(dp->sect))
FRESULT ff_dir_read(DIR *dp, bool vol);
FRESULT ff_dir_find(DIR *dp);
FRESULT ff_dir_register(DIR *dp);
FRESULT ff_dir_remove(DIR *dp);
FRESULT ff_dir_alloc(DIR *dp, UINT n);
FRESULT ff_dir_parent(FATFS *fs, DWORD clst, DWORD *parent);
void ff_get_fileinfo(DIR *dp, FILINFO *fno);

// Names (ff_name.cpp).
FRESULT ff_create_name(DIR *dp, const TCHAR **path);
BYTE ff_sum_sfn(const BYTE *dir);
// Short name of an entry as text (UTF-8), lower-cased as its NT flags say when lower is true.
void ff_sfn_text(const BYTE *dir, bool lower, TCHAR *out);
// Picks a unique short name for dp->fn (a numeric tail when needed); the directory is dp's.
FRESULT ff_gen_short_name(DIR *dp);

// Unicode (ff_unicode.cpp).
WCHAR ff_wtoupper(WCHAR c);
WCHAR ff_oem2uni(BYTE c);
// Decodes one UTF-8 character at *s into one or two UTF-16 units. Returns the unit count, 0 at the end
// of text or -1 for malformed UTF-8.
int ff_utf8_next(const TCHAR **s, WCHAR out[2]);
// Encodes UTF-16 text as UTF-8; returns the bytes written (0 when it does not fit in len bytes with NUL).
UINT ff_utf16_to_utf8(const WCHAR *src, UINT n, TCHAR *dst, UINT len);

// Open-object table (ff_lock.cpp). acc: 0 read, 1 write, 2 delete or rename.
FRESULT ff_lock_check(FATFS *fs, DWORD clu, DWORD ofs, int acc);
int ff_lock_inc(FATFS *fs, DWORD clu, DWORD ofs, int acc);
FRESULT ff_lock_dec(int id);
void ff_lock_clear(FATFS *fs);
bool ff_lock_any(FATFS *fs, DWORD clu, DWORD ofs);
bool ff_lock_writers(FATFS *fs);  // whether a file of fs is open for writing

// Path walking (ff_path.cpp).
FRESULT ff_follow_path(DIR *dp, const TCHAR *path);
