// The mount table, path normalisation and lookup, the built-in open and the os-level operations forwarded
// to the mounted filesystem's methods. Relies on py/runtime.h, the interpreter state and extmod/vfs_fat.h.
#include "extmod/vfs.h"
#include <string.h>
#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/map.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qnhost.h"
#include "py/runtime.h"

// Turns a path into a mounted filesystem plus the path below its mount point, then calls that
// filesystem's own method by name. Operations on path objects go through resolve(), which joins
// the path to the current directory, normalises it and searches the mount table;
// qn_vfs_proxy_call() then makes the call or turns the two special lookup results into an OSError.
// The shared state is the mount table, a linked list with the newest entry first, and the pair
// vfs_cur and cwd_path. chdir sets that pair together once the filesystem has accepted the
// directory, and unmounting the current filesystem resets both.
#define NO_HEAP_PATH_MAX (256)

// ---- paths ----

// Writes base (absolute, or null) joined with path into out as an absolute path with "." and ".."
// resolved and no repeated or trailing slashes. out has room for strlen(base) + strlen(path) + 3 bytes.
static size_t normalise_into(char *out, const char *base, const char *path) {
    // Base "/a/b" with path "../c" grows out to "/a/b", is cut back to "/a" by the "..", and ends
    // as "/a/c". Between components out has no trailing slash, except when it is the bare root
    // with len 1.
    size_t len = 0;
    out[len++] = '/';
    for (int part = 0; part < 2; part++) {
        const char *p = part == 0 ? base : path;
        if (p == nullptr) {
            continue;
        }
        while (*p != '\0') {
            while (*p == '/') {
                p++;
            }
            const char *start = p;
            while (*p != '\0' && *p != '/') {
                p++;
            }
            size_t n = (size_t)(p - start);
            if (n == 0 || (n == 1 && start[0] == '.')) {
                continue;
            }
            if (n == 2 && start[0] == '.' && start[1] == '.') {
                // Back to the slash before the last component; never above the root.
                while (len > 1 && out[len - 1] != '/') {
                    len--;
                }
                // Drops the slash before the removed component too: "/a/b" was cut to "/a/" and
                // becomes "/a". For "/a" the loop above already stopped at len 1, and the root
                // slash must stay.
                if (len > 1) {
                    len--;
                }
                continue;
            }
            // The root already supplies the slash for the first component; a second one here would
            // give "//a".
            if (len > 1) {
                out[len++] = '/';
            }
            memcpy(out + len, start, n);
            len += n;
        }
    }
    out[len] = '\0';
    return len;
}

// True when an absolute path is already in normal form.
static bool is_normal(const char *path) {
    const char *p = path;
    while (*p == '/') {
        // Each round starts on a slash and checks the component after it. A relative path skips
        // the loop and yields true, so the caller tests the first character itself.
        const char *c = ++p;
        while (*p != '\0' && *p != '/') {
            p++;
        }
        size_t n = (size_t)(p - c);
        if (n == 0) {
            return c[0] == '\0' && c == path + 1;  // only "/" itself may end in a slash
        }
        if ((n == 1 && c[0] == '.') || (n == 2 && c[0] == '.' && c[1] == '.')) {
            return false;
        }
    }
    return true;
}

// A null cwd_path stands for the root, so no text has to be allocated for it.
static const char *cwd_text(void) {
    return QN_STATE_VM(cwd_path) != nullptr ? QN_STATE_VM(cwd_path) : "/";
}

const char *qn_vfs_make_abs_path(const char *path) {
    const char *base = path[0] == '/' ? nullptr : cwd_text();
    // The three extra bytes cover the leading slash, the slash that joins the two parts and the
    // final NUL.
    size_t cap = (base ? strlen(base) : 0) + strlen(path) + 3;
    char *out = (char *)m_malloc(cap);
    normalise_into(out, base, path);
    return out;
}

// Returns the first entry that covers the path, so with the newest entry at the head a later mount
// hides an older one over the same path. For QN_VFS_ROOT and QN_VFS_NONE, *path_out is left
// untouched, and callers must give it a value beforehand.
qn_vfs_mount_t *qn_vfs_lookup_path(const char *path, const char **path_out) {
    if (path[0] != '/' && QN_STATE_VM(vfs_cur) != nullptr) {
        *path_out = path;
        return QN_STATE_VM(vfs_cur);
    }
    // Without a current mount a relative path counts from the root.
    if (path[0] != '/' || !is_normal(path)) {
        size_t cap = strlen(path) + 3;
        static char no_heap_buf[NO_HEAP_PATH_MAX];
        char *buf = gc_alloc_possible() ? (char *)m_malloc_maybe(cap) : nullptr;
        if (buf == nullptr) {
            // The static buffer is the fallback when the heap is absent or full. It holds paths of
            // up to 253 characters (253 + 3 = 256); a longer one is reported as not covered
            // instead of being cut to a different path.
            if (cap > sizeof no_heap_buf) {
                return QN_VFS_NONE;
            }
            buf = no_heap_buf;
        }
        normalise_into(buf, nullptr, path);
        path = buf;
    }
    const char *rest = path + 1;
    if (rest[0] == '\0') {
        return QN_VFS_ROOT;
    }
    for (qn_vfs_mount_t *vfs = QN_STATE_VM(vfs_mount_table); vfs != nullptr; vfs = vfs->next) {
        size_t len = vfs->len - 1;  // without the leading slash
        // A mount at "/" has len 0 here and covers every path that gets this far; the filesystem
        // then receives the full absolute path, slash included.
        if (len == 0) {
            *path_out = rest - 1;
            return vfs;
        }
        // The prefix must end at a component boundary: a mount at "/sd" covers "/sd" and "/sd/x"
        // (giving "/" and "/x") but not "/sdcard", where rest[2] is 'c'. rest[len] is read only
        // after len characters matched, so it stays within the text.
        if (strncmp(rest, vfs->str + 1, len) == 0 && (rest[len] == '/' || rest[len] == '\0')) {
            *path_out = rest[len] == '\0' ? "/" : rest + len;
            return vfs;
        }
    }
    return QN_VFS_NONE;
}

// A NUL inside the text would cut the path short (open("a\0b", "w") truncating "a"): refused, for
// interned texts too.
const char *qn_vfs_path_text(qn_obj_t path_in) {
    if (!qn_obj_is_str_or_bytes(path_in)) {
        qn_raise_TypeError(QN_ERROR_TEXT("path must be str or bytes"));
    }
    size_t len;
    const char *data = qn_obj_str_get_data(path_in, &len);
    if (memchr(data, '\0', len) != nullptr) {
        qn_raise_ValueError(QN_ERROR_TEXT("embedded null character"));
    }
    if (qn_obj_is_qstr(path_in)) {
        return data;  // interned texts are NUL-terminated and live as long as the run
    }
    char *copy = (char *)m_malloc(len + 1);
    memcpy(copy, data, len);
    copy[len] = '\0';
    return copy;
}

void qn_vfs_check_str(qn_obj_t o, qstr arg_name) {
    if (!qn_obj_is_str(o)) {
        qn_raise_msg_varg(&qn_type_TypeError, QN_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, QN_QSTR_str,
                          (qstr)qn_obj_get_type(o)->name);
    }
}

// The path below its mount, as the same kind of object (str or bytes) as the caller's path.
static qn_obj_t path_below(qn_obj_t like, const char *p) {
    if (qn_obj_is_type(like, &qn_type_bytes)) {
        return qn_obj_new_bytes((const byte *)p, strlen(p));
    }
    return qn_obj_new_str(p, strlen(p));
}

// The entry mounted at "/" (the last one), or null.
static qn_vfs_mount_t *root_mount(void) {
    for (qn_vfs_mount_t *vfs = QN_STATE_VM(vfs_mount_table); vfs != nullptr; vfs = vfs->next) {
        if (vfs->len == 1) {
            return vfs;
        }
    }
    return nullptr;
}

// vfs may be one of the two special values, so it must not be dereferenced before they are ruled
// out.
typedef struct {
    qn_vfs_mount_t *vfs;
    const char *abs;   // the absolute path
    qn_obj_t below;    // the path below the mount
} resolved_path_t;

// An operation on "/" itself that the filesystem mounted there answers (chdir, listdir, statvfs): the path
// goes to that filesystem as its "/". False when nothing is mounted at "/".
static bool root_goes_to_its_mount(resolved_path_t *r) {
    // The path below is already "/" in this case, so only the mount changes. QN_VFS_NONE passes
    // through as true and becomes ENODEV in the proxy call.
    if (r->vfs == QN_VFS_ROOT) {
        r->vfs = root_mount();
        return r->vfs != nullptr;
    }
    return true;
}

static resolved_path_t resolve(qn_obj_t path_in) {
    resolved_path_t r;
    r.abs = qn_vfs_make_abs_path(qn_vfs_path_text(path_in));
    // This default survives when the lookup returns a special value, which keeps below a valid
    // object in those cases.
    const char *out = "/";
    r.vfs = qn_vfs_lookup_path(r.abs, &out);
    r.below = path_below(path_in, out);
    return r;
}

qn_obj_t qn_vfs_proxy_call(qn_vfs_mount_t *vfs, qstr method, size_t n_args, const qn_obj_t *args) {
    if (vfs == QN_VFS_ROOT) {
        qn_raise_OSError(QN_EPERM);
    }
    if (vfs == QN_VFS_NONE) {
        qn_raise_OSError(QN_ENODEV);
    }
    // Two slots for the method and self, then the arguments: n_args must not exceed 2.
    qn_obj_t call[2 + 2];
    qn_load_method(vfs->obj, method, call);
    for (size_t i = 0; i < n_args; i++) {
        call[2 + i] = args[i];
    }
    return qn_call_method_n_kw(n_args, 0, call);
}

// ---- the mount table ----

void qn_vfs_mount_insert(qn_obj_t fs, const char *abs_path) {
    // The path is copied, so the caller's text need not outlive the call. It must be absolute and
    // normalised, because lookups compare it byte by byte with normalised paths.
    size_t len = strlen(abs_path);
    char *str = (char *)m_malloc(len + 1);
    memcpy(str, abs_path, len + 1);
    qn_vfs_mount_t *vfs = m_new_obj(qn_vfs_mount_t);
    vfs->str = str;
    vfs->len = len;
    vfs->obj = fs;
    vfs->next = QN_STATE_VM(vfs_mount_table);
    QN_STATE_VM(vfs_mount_table) = vfs;
}

qn_vfs_mount_t *qn_vfs_find_mount(const char *abs_path) {
    for (qn_vfs_mount_t *vfs = QN_STATE_VM(vfs_mount_table); vfs != nullptr; vfs = vfs->next) {
        if (strcmp(vfs->str, abs_path) == 0) {
            return vfs;
        }
    }
    return nullptr;
}

void qn_vfs_umount(qn_obj_t mnt_in) {
    const char *path = nullptr;
    if (qn_obj_is_str(mnt_in)) {
        path = qn_vfs_make_abs_path(qn_obj_str_get_str(mnt_in));
    }
    // Walking the links instead of the entries lets the head and a middle entry be unlinked in the
    // same way.
    qn_vfs_mount_t **link = &QN_STATE_VM(vfs_mount_table);
    for (; *link != nullptr; link = &(*link)->next) {
        qn_vfs_mount_t *vfs = *link;
        // A str is normalised first, so "/sd/" finds "/sd". Anything else, a bytes path included,
        // is compared by identity with the filesystem object.
        if (path != nullptr ? strcmp(vfs->str, path) == 0 : vfs->obj == mnt_in) {
            break;
        }
    }
    qn_vfs_mount_t *vfs = *link;
    if (vfs == nullptr) {
        qn_raise_OSError(QN_EINVAL);
    }
    *link = vfs->next;
    // Runs after the unlinking, so root_mount() cannot return the entry being removed. Without
    // another mount at "/" the result is null.
    if (QN_STATE_VM(vfs_cur) == vfs) {
        // The current directory was on it: back to the root.
        QN_STATE_VM(vfs_cur) = root_mount();
        QN_STATE_VM(cwd_path) = nullptr;
    }
    // Called last: if the filesystem's umount() raises, the table and the current directory are
    // already consistent.
    qn_obj_t call[2];
    qn_load_method(vfs->obj, QN_QSTR_umount, call);
    qn_call_method_n_kw(0, 0, call);
}

// The entry is unlinked before its umount() runs; a failing device must not stop the teardown.
static void umount_quietly(qn_obj_t obj) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_vfs_umount(obj);
        nlr_pop();
    }
}

void qn_vfs_umount_heap_mounts(void) {
    qn_vfs_mount_t *vfs = QN_STATE_VM(vfs_mount_table);
    while (vfs != nullptr) {
        // Either the record or the filesystem object may lie on the heap; both must go before the
        // heap does.
        if (gc_ptr_on_heap(vfs) || gc_ptr_on_heap(QN_OBJ_TO_PTR(vfs->obj))) {
            umount_quietly(vfs->obj);
            // Starts again from the head, since the entry unlinked is the first one holding that
            // object, not necessarily this one, and umount() may have changed the table.
            vfs = QN_STATE_VM(vfs_mount_table);
        } else {
            vfs = vfs->next;
        }
    }
    // Inserts go to the head, so the tail is the oldest surviving mount. It becomes the current
    // one, or null if the table is empty.
    qn_vfs_mount_t *last = QN_STATE_VM(vfs_mount_table);
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    QN_STATE_VM(vfs_cur) = last;
}

// ---- open and the import test ----

qn_obj_t qn_vfs_open(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_file, ARG_mode, ARG_buffering, ARG_encoding };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_file, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_obj = QN_OBJ_NULL}},
        {QN_QSTR_mode, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_QSTR(QN_QSTR_r)}},
        {QN_QSTR_buffering, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_INT(-1)}},
        {QN_QSTR_encoding, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args, args, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    resolved_path_t r = resolve(vals[ARG_file].u_obj);
    // Just the path and the mode reach the filesystem; buffering and encoding are accepted as
    // arguments but not passed on.
    qn_obj_t call_args[2] = {r.below, vals[ARG_mode].u_obj};
    return qn_vfs_proxy_call(r.vfs, QN_QSTR_open, 2, call_args);
}
QN_DEFINE_CONST_FUN_OBJ_KW(qn_vfs_open_obj, 0, qn_vfs_open);

qn_import_stat_t qn_vfs_import_stat(const char *path) {
    const char *out = path;
    // Without a heap the path goes to the lookup as it is, and a relative one is then taken by the
    // current mount.
    if (gc_alloc_possible()) {
        path = qn_vfs_make_abs_path(path);
    }
    qn_vfs_mount_t *vfs = qn_vfs_lookup_path(path, &out);
    if (vfs == QN_VFS_ROOT || vfs == QN_VFS_NONE) {
        return QN_IMPORT_STAT_NO_EXIST;
    }
    // A FAT mount is asked directly, which needs no Python call and no object for the path.
    if (qn_obj_is_type(vfs->obj, &qn_fat_vfs_type)) {
        return fat_vfs_import_stat((fs_user_mount_t *)QN_OBJ_TO_PTR(vfs->obj), out);
    }
    // Assigned as the last step before nlr_pop(), so if stat() raises, for instance for a missing
    // file, this value still stands.
    qn_import_stat_t result = QN_IMPORT_STAT_NO_EXIST;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qn_obj_t arg = qn_obj_new_str(out, strlen(out));
        qn_obj_t st = qn_vfs_proxy_call(vfs, QN_QSTR_stat, 1, &arg);
        size_t len;
        qn_obj_t *items;
        qn_obj_get_array(st, &len, &items);
        if (len > 0) {
            result = (qn_obj_get_int(items[0]) & QN_S_IFDIR) ? QN_IMPORT_STAT_DIR : QN_IMPORT_STAT_FILE;
        }
        nlr_pop();
    }
    return result;
}

// ---- the os-level operations ----

qn_obj_t qn_vfs_chdir(qn_obj_t path_in) {
    resolved_path_t r = resolve(path_in);
    if (!root_goes_to_its_mount(&r)) {
        qn_raise_OSError(QN_ENODEV);
    }
    // A failing chdir raises here, before the two assignments below, and leaves the old directory
    // in force.
    qn_vfs_proxy_call(r.vfs, QN_QSTR_chdir, 1, &r.below);
    QN_STATE_VM(cwd_path) = strcmp(r.abs, "/") == 0 ? nullptr : (char *)r.abs;
    QN_STATE_VM(vfs_cur) = r.vfs;
    return qn_const_none;
}

qn_obj_t qn_vfs_getcwd(void) {
    return qn_obj_new_str_from_cstr(cwd_text());
}

qn_obj_t qn_vfs_listdir(size_t n_args, const qn_obj_t *args) {
    qn_obj_t path_in = n_args > 0 ? args[0] : qn_obj_new_str_from_cstr(cwd_text());
    resolved_path_t r = resolve(path_in);
    // With nothing mounted at "/" the root lists as empty, whereas chdir and statvfs raise ENODEV.
    if (!root_goes_to_its_mount(&r)) {
        return qn_obj_new_list(0, nullptr);
    }
    qn_obj_t iter = qn_vfs_proxy_call(r.vfs, QN_QSTR_ilistdir, 1, &r.below);
    qn_obj_t list = qn_obj_new_list(0, nullptr);
    qn_obj_t item;
    while ((item = qn_iternext(iter)) != QN_OBJ_NULL) {
        size_t len;
        qn_obj_t *items;
        qn_obj_get_array(item, &len, &items);
        if (len > 0) {
            // The first item of each ilistdir() tuple is the entry's name; the others are dropped.
            qn_obj_list_append(list, items[0]);
        }
        qn_host_background_work();
    }
    return list;
}

qn_obj_t qn_vfs_mkdir(qn_obj_t path_in) {
    resolved_path_t r = resolve(path_in);
    size_t below_len;
    const char *below = qn_obj_str_get_data(r.below, &below_len);
    // Both "/" and a mount point count as existing: with a mount at "/sd", mkdir("/sd") gives "/"
    // below it. The order of the tests keeps the special values from being dereferenced.
    if (r.vfs == QN_VFS_ROOT || (r.vfs != QN_VFS_NONE && below_len == 1 && below[0] == '/' && r.vfs->len > 1)) {
        qn_raise_OSError(QN_EEXIST);
    }
    qn_vfs_proxy_call(r.vfs, QN_QSTR_mkdir, 1, &r.below);
    return qn_const_none;
}

qn_obj_t qn_vfs_remove(qn_obj_t path_in) {
    resolved_path_t r = resolve(path_in);
    qn_vfs_proxy_call(r.vfs, QN_QSTR_remove, 1, &r.below);
    return qn_const_none;
}

qn_obj_t qn_vfs_rename(qn_obj_t old_path_in, qn_obj_t new_path_in) {
    resolved_path_t from = resolve(old_path_in);
    resolved_path_t to = resolve(new_path_in);
    // A rename cannot move data between filesystems. Two paths that both lack a mount compare
    // equal here and get ENODEV from the proxy call.
    if (from.vfs != to.vfs) {
        qn_raise_OSError(QN_EPERM);
    }
    qn_obj_t args[2] = {from.below, to.below};
    qn_vfs_proxy_call(from.vfs, QN_QSTR_rename, 2, args);
    return qn_const_none;
}

qn_obj_t qn_vfs_rmdir(qn_obj_t path_in) {
    resolved_path_t r = resolve(path_in);
    qn_vfs_proxy_call(r.vfs, QN_QSTR_rmdir, 1, &r.below);
    return qn_const_none;
}

qn_obj_t qn_vfs_stat(qn_obj_t path_in) {
    resolved_path_t r = resolve(path_in);
    // The root is answered here even when a filesystem is mounted at "/": a directory mode
    // followed by nine zeros.
    if (r.vfs == QN_VFS_ROOT) {
        qn_obj_t items[10];
        items[0] = QN_OBJ_NEW_SMALL_INT(QN_S_IFDIR);
        for (size_t i = 1; i < 10; i++) {
            items[i] = QN_OBJ_NEW_SMALL_INT(0);
        }
        return qn_obj_new_tuple(10, items);
    }
    return qn_vfs_proxy_call(r.vfs, QN_QSTR_stat, 1, &r.below);
}

qn_obj_t qn_vfs_statvfs(qn_obj_t path_in) {
    resolved_path_t r = resolve(path_in);
    if (!root_goes_to_its_mount(&r)) {
        qn_raise_OSError(QN_ENODEV);
    }
    return qn_vfs_proxy_call(r.vfs, QN_QSTR_statvfs, 1, &r.below);
}

qn_obj_t qn_vfs_utime(qn_obj_t path_in, qn_obj_t times_in) {
    resolved_path_t r = resolve(path_in);
    qn_obj_t args[2] = {r.below, times_in};
    qn_vfs_proxy_call(r.vfs, QN_QSTR_utime, 2, args);
    return qn_const_none;
}

qn_obj_t qn_vfs_sync(void) {
    for (qn_vfs_mount_t *vfs = QN_STATE_VM(vfs_mount_table); vfs != nullptr; vfs = vfs->next) {
        // Mounts of other types are passed over, since the flush is a direct FAT call and not a
        // method looked up by name.
        if (qn_obj_is_type(vfs->obj, &qn_fat_vfs_type)) {
            fat_vfs_sync((fs_user_mount_t *)QN_OBJ_TO_PTR(vfs->obj));
        }
    }
    return qn_const_none;
}
