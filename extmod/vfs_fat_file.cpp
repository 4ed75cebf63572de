// FAT file objects, FileIO (bytes) and TextIOWrapper (str): stream protocol, finalisers and the per-volume
// list of open files that unmounting closes. Relies on the FAT library, py/stream.h and extmod/vfs_fat.h.
#include <string.h>
#include "extmod/vfs_fat.h"
#include "py/runtime.h"
#include "py/stream.h"

struct _pyb_file_obj_t {
    qn_obj_base_t base;
    fs_user_mount_t *vfs;
    uintptr_t next_hidden;  // next open file of the volume, stored inverted (see fs_user_mount_t)
    bool open;
    bool append;  // every write goes to the end
    // Where the next read or write goes. Seeking only moves it (past the end too, as in a POSIX file):
    // the file grows, with zeros up to here, only when a write lands there.
    FSIZE_t pos;
    FIL fp;
};

// Closing a file writes back through its volume's block device. The flash's functions can do that from
// the collector's sweep, so on a native volume an unreachable file is left to its finaliser (the links are
// inverted, hidden from the collector). A device written in Python cannot run while the heap is locked,
// so there the links are plain pointers: the files stay alive until closed or unmounted (also at the end
// of the run, before the sweep), and what they wrote is not lost. 0 is the end of the list.
static bool links_hidden(const fs_user_mount_t *vfs) {
    return (vfs->blockdev.flags & QN_BLOCKDEV_FLAG_NATIVE) != 0;
}

static uintptr_t hide(const fs_user_mount_t *vfs, pyb_file_obj_t *f) {
    return f == nullptr ? 0 : links_hidden(vfs) ? ~(uintptr_t)f : (uintptr_t)f;
}

static pyb_file_obj_t *unhide(const fs_user_mount_t *vfs, uintptr_t h) {
    return h == 0 ? nullptr : (pyb_file_obj_t *)(links_hidden(vfs) ? ~h : h);
}

static void link_open_file(pyb_file_obj_t *f) {
    f->next_hidden = f->vfs->open_files_hidden;
    f->vfs->open_files_hidden = hide(f->vfs, f);
}

static void unlink_open_file(pyb_file_obj_t *f) {
    uintptr_t *link = &f->vfs->open_files_hidden;
    while (*link != 0) {
        pyb_file_obj_t *cur = unhide(f->vfs, *link);
        if (cur == f) {
            *link = f->next_hidden;
            return;
        }
        link = &cur->next_hidden;
    }
}

// Closes once; the first failure to write back is the result.
static FRESULT file_close(pyb_file_obj_t *self) {
    if (!self->open) {
        return FR_OK;
    }
    self->open = false;
    unlink_open_file(self);
    return f_close(&self->fp);
}

void fat_vfs_close_all_files(fs_user_mount_t *vfs) {
    while (vfs->open_files_hidden != 0) {
        file_close(unhide(vfs, vfs->open_files_hidden));
    }
}

static pyb_file_obj_t *file_of(qn_obj_t o) {
    return (pyb_file_obj_t *)QN_OBJ_TO_PTR(o);
}

static FRESULT move_to(pyb_file_obj_t *self, FSIZE_t where) {
    return f_tell(&self->fp) == where ? FR_OK : f_lseek(&self->fp, where);
}

static qn_uint_t file_read(qn_obj_t o, void *buf, qn_uint_t size, int *errcode) {
    pyb_file_obj_t *self = file_of(o);
    if (!self->open) {
        *errcode = QN_EINVAL;
        return QN_STREAM_ERROR;
    }
    if (!(self->fp.flag & FA_READ)) {
        *errcode = fresult_to_errno_table[FR_DENIED];
        return QN_STREAM_ERROR;
    }
    if (self->pos >= f_size(&self->fp)) {
        return 0;
    }
    UINT n = 0;
    FRESULT res = move_to(self, self->pos);
    if (res == FR_OK) {
        res = f_read(&self->fp, buf, size, &n);
    }
    if (res != FR_OK) {
        *errcode = fresult_to_errno_table[res];
        return QN_STREAM_ERROR;
    }
    self->pos += n;
    return n;
}

// Fills the file with zeros from its end up to where a write past the end lands; *full when the drive
// ran out of room first.
static FRESULT fill_gap(pyb_file_obj_t *self, FSIZE_t where, bool *full) {
    static const BYTE zeros[FF_SECTOR_SIZE] = {};
    FRESULT res = move_to(self, f_size(&self->fp));
    while (res == FR_OK && !*full && f_tell(&self->fp) < where) {
        FSIZE_t left = where - f_tell(&self->fp);
        UINT chunk = left < sizeof zeros ? (UINT)left : (UINT)sizeof zeros, n;
        res = f_write(&self->fp, zeros, chunk, &n);
        *full = n != chunk;
    }
    return res;
}

static qn_uint_t file_write(qn_obj_t o, const void *buf, qn_uint_t size, int *errcode) {
    pyb_file_obj_t *self = file_of(o);
    if (!self->open) {
        *errcode = QN_EINVAL;
        return QN_STREAM_ERROR;
    }
    if (!(self->fp.flag & FA_WRITE)) {
        *errcode = fresult_to_errno_table[FR_DENIED];  // as any write to a file opened for reading only
        return QN_STREAM_ERROR;
    }
    FSIZE_t where = self->append ? f_size(&self->fp) : self->pos;
    bool full = false;
    UINT n = 0;
    FRESULT res = where > f_size(&self->fp) ? fill_gap(self, where, &full) : move_to(self, where);
    if (res == FR_OK && !full) {
        res = f_write(&self->fp, buf, size, &n);
    }
    self->pos = f_tell(&self->fp);
    if (res != FR_OK) {
        *errcode = fresult_to_errno_table[res];
        return QN_STREAM_ERROR;
    }
    if (n != size) {
        *errcode = QN_ENOSPC;
        return QN_STREAM_ERROR;
    }
    return n;
}

static qn_uint_t file_ioctl(qn_obj_t o, qn_uint_t request, uintptr_t arg, int *errcode) {
    pyb_file_obj_t *self = file_of(o);
    if (request == QN_STREAM_CLOSE) {
        FRESULT res = file_close(self);
        if (res != FR_OK) {
            *errcode = fresult_to_errno_table[res];
            return QN_STREAM_ERROR;
        }
        return 0;
    }
    if (!self->open) {
        *errcode = QN_EINVAL;
        return QN_STREAM_ERROR;
    }
    FRESULT res;
    if (request == QN_STREAM_SEEK) {
        qn_stream_seek_t *s = (qn_stream_seek_t *)arg;
        int64_t base = s->whence == 0 ? 0 : s->whence == 1 ? (int64_t)self->pos : s->whence == 2 ? (int64_t)f_size(&self->fp) : -1;
        int64_t pos = base + s->offset;
        if (base < 0 || pos < 0 || pos > 0xffffffffLL) {
            *errcode = QN_EINVAL;
            return QN_STREAM_ERROR;
        }
        self->pos = (FSIZE_t)pos;
        s->offset = (qn_off_t)pos;
        res = FR_OK;
    } else if (request == QN_STREAM_FLUSH) {
        res = f_sync(&self->fp);
    } else {
        *errcode = QN_EINVAL;
        return QN_STREAM_ERROR;
    }
    if (res != FR_OK) {
        *errcode = fresult_to_errno_table[res];
        return QN_STREAM_ERROR;
    }
    return 0;
}

static void file_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    qn_printf(print, "<io.%q %p>", (qstr)qn_obj_get_type(self)->name, QN_OBJ_TO_PTR(self));
}

static qn_obj_t file_del(qn_obj_t self) {
    file_close(file_of(self));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(file_del_obj, file_del);

// A text file takes str only and a binary file any buffer but str, so a mixed-up mode is caught at
// the write rather than found later in the file's contents.
static qn_obj_t file_write_method(size_t n_args, const qn_obj_t *args) {
    bool text_file = qn_obj_is_type(args[0], &qn_type_vfs_fat_textio);
    if (text_file && !qn_obj_is_str(args[1])) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("write() argument must be str, not %s"),
                          qn_obj_get_type_str(args[1]));
    }
    if (!text_file && qn_obj_is_str(args[1])) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("a bytes-like object is required, not '%s'"),
                          qn_obj_get_type_str(args[1]));
    }
    // Checked here too: the stream layer does not pass an empty write on to the file.
    pyb_file_obj_t *self = file_of(args[0]);
    if (self->open && !(self->fp.flag & FA_WRITE)) {
        qn_raise_OSError(fresult_to_errno_table[FR_DENIED]);
    }
    return qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_stream_write_obj), n_args, 0, args);
}
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(file_write_obj, 2, 4, file_write_method);

static const qn_rom_map_elem_t file_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_read), QN_ROM_PTR(&qn_stream_read_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&qn_stream_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_readline), QN_ROM_PTR(&qn_stream_unbuffered_readline_obj)},
    {QN_ROM_QSTR(QN_QSTR_readlines), QN_ROM_PTR(&qn_stream_unbuffered_readlines_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&file_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_flush), QN_ROM_PTR(&qn_stream_flush_obj)},
    {QN_ROM_QSTR(QN_QSTR_close), QN_ROM_PTR(&qn_stream_close_obj)},
    {QN_ROM_QSTR(QN_QSTR_seek), QN_ROM_PTR(&qn_stream_seek_obj)},
    {QN_ROM_QSTR(QN_QSTR_tell), QN_ROM_PTR(&qn_stream_tell_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&file_del_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&qn_stream___exit___obj)},
};
static QN_DEFINE_CONST_DICT(file_locals_dict, file_locals_table);

static const qn_stream_p_t fileio_stream_p = {QN_QSTR_protocol_stream, 0, 0, 0, 0, file_read, file_write, file_ioctl};
static const qn_stream_p_t textio_stream_p = {QN_QSTR_protocol_stream, 1, 0, 0, 0, file_read, file_write, file_ioctl};

// Their own iterators, a line per step (the runtime does not dispatch the stream iteration flags yet).
QN_DEFINE_CONST_OBJ_TYPE(qn_type_vfs_fat_fileio, QN_QSTR_FileIO, QN_TYPE_FLAG_ITER_NEXT, print, file_print, iter,
                         (const void *)qn_stream_unbuffered_iter, protocol, &fileio_stream_p, locals_dict,
                         &file_locals_dict);
QN_DEFINE_CONST_OBJ_TYPE(qn_type_vfs_fat_textio, QN_QSTR_TextIOWrapper, QN_TYPE_FLAG_ITER_NEXT, print, file_print,
                         iter, (const void *)qn_stream_unbuffered_iter, protocol, &textio_stream_p, locals_dict,
                         &file_locals_dict);

// The FAT open mode of a Python mode text; raises ValueError for anything but one of r/w/x/a, at
// most one of b/t and at most one +.
static BYTE parse_mode(qn_obj_t mode_in, bool *binary) {
    qn_vfs_check_str(mode_in, QN_QSTR_mode);
    size_t len;
    const char *mode = qn_obj_str_get_data(mode_in, &len);
    int kinds = 0, bt = 0, plus = 0;
    BYTE fmode = 0;
    *binary = false;
    for (size_t i = 0; i < len; i++) {
        switch (mode[i]) {
            case 'r': fmode |= FA_READ; kinds++; break;
            case 'w': fmode |= FA_WRITE | FA_CREATE_ALWAYS; kinds++; break;
            case 'x': fmode |= FA_WRITE | FA_CREATE_NEW; kinds++; break;
            case 'a': fmode |= FA_WRITE | FA_OPEN_APPEND; kinds++; break;
            case '+': fmode |= FA_READ | FA_WRITE; plus++; break;
            case 'b': *binary = true; bt++; break;
            case 't': *binary = false; bt++; break;
            default: kinds = 99; break;
        }
    }
    if (kinds != 1 || bt > 1 || plus > 1) {
        qn_raise_msg_varg(&qn_type_ValueError, QN_ERROR_TEXT("Invalid %q"), QN_QSTR_mode);
    }
    return fmode;
}

// A file opened only for reading gets a cluster link map, so seeking does not walk the FAT chain.
static void add_link_map(pyb_file_obj_t *f) {
    DWORD probe[2] = {2, 0};
    f->fp.cltbl = probe;
    FRESULT res = f_lseek(&f->fp, CREATE_LINKMAP);
    f->fp.cltbl = nullptr;
    if (res != FR_NOT_ENOUGH_CORE && res != FR_OK) {
        return;
    }
    DWORD need = probe[0];
    if (need < 2) {
        return;
    }
    DWORD *table = (DWORD *)m_malloc_maybe(need * sizeof(DWORD));
    if (table == nullptr) {
        return;
    }
    table[0] = need;
    f->fp.cltbl = table;
    if (f_lseek(&f->fp, CREATE_LINKMAP) != FR_OK) {
        f->fp.cltbl = nullptr;
        m_free(table);
    }
}

qn_obj_t fat_vfs_open(qn_obj_t self_in, qn_obj_t path_in, qn_obj_t mode_in) {
    fs_user_mount_t *vfs = (fs_user_mount_t *)QN_OBJ_TO_PTR(self_in);
    bool binary;
    BYTE fmode = parse_mode(mode_in, &binary);
    if ((fmode & FA_WRITE) && !filesystem_is_writable_by_python(vfs)) {
        qn_raise_OSError(QN_EROFS);
    }
    pyb_file_obj_t *f = qn_obj_malloc_with_finaliser(pyb_file_obj_t, binary ? &qn_type_vfs_fat_fileio : &qn_type_vfs_fat_textio);
    f->vfs = vfs;
    f->open = false;
    f->next_hidden = 0;
    const char *path = qn_vfs_path_text(path_in);
    FRESULT res = f_open(&vfs->fatfs, &f->fp, path, fmode);
    if (fat_vfs_collect_if_locked(res)) {
        res = f_open(&vfs->fatfs, &f->fp, path, fmode);
    }
    if (res != FR_OK) {
        m_free(f);
        qn_raise_OSError_errno_str(fresult_to_errno_table[res], path_in);
    }
    f->open = true;
    f->append = (fmode & FA_OPEN_APPEND) == FA_OPEN_APPEND;
    f->pos = f_tell(&f->fp);
    link_open_file(f);
    if (fmode == FA_READ) {
        add_link_map(f);
    }
    return QN_OBJ_FROM_PTR(f);
}
