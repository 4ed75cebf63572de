// The `os` module's table: the VFS path functions, sync, sep, uname (a fixed named tuple) and urandom.
// Relies on extmod/vfs.h and shared-bindings/os/__init__.h.
#include "shared-bindings/os/__init__.h"
#include "extmod/vfs.h"
#include "shared-bindings/os/getenv.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Builds the os module's table from thin wrappers over the VFS functions and from uname and
// urandom, which are implemented here; getenv is defined in its own file. The uname result is an
// ordinary tuple given a type that also answers to field names, and this count sizes the name
// list, the value list and the tuple together. urandom fills a temporary buffer from the port's
// random source and turns it into bytes.
#define UNAME_FIELDS (5)

// The order must match the values in os_uname, because a name's position here is the index of its
// item in the tuple.
static const uint16_t uname_field_names[UNAME_FIELDS] = {
    QN_QSTR_sysname, QN_QSTR_nodename, QN_QSTR_release, QN_QSTR_version, QN_QSTR_machine,
};

// Looks a field up by name. A non-null dest[0] means the request is not a load; returning with
// dest untouched leaves stores and deletions unhandled, so the fields stay read-only.
static void uname_attr(qn_obj_t self, qstr attr, qn_obj_t *dest) {
    if (dest[0] != QN_OBJ_NULL) {
        return;
    }
    for (size_t i = 0; i < UNAME_FIELDS; i++) {
        if (uname_field_names[i] == attr) {
            dest[0] = ((const qn_obj_tuple_t *)QN_OBJ_TO_PTR(self))->items[i];
            return;
        }
    }
    // An unknown name leaves dest[0] null and marks dest[1] instead, so no field value is
    // reported.
    dest[1] = QN_OBJ_SENTINEL;
}

// Apart from attr, the operations are the tuple's own functions, so indexing, iteration and
// printing act as on a plain tuple, and the parent entry makes this a kind of tuple.
QN_DEFINE_CONST_OBJ_TYPE_STATIC(uname_result_type, QN_QSTR_uname_result, QN_TYPE_FLAG_EQ_ANY_TYPE, print,
                                qn_obj_tuple_print, unary_op, qn_obj_tuple_unary_op, binary_op, qn_obj_tuple_binary_op,
                                attr, uname_attr, subscr, qn_obj_tuple_subscr, iter, (const void *)qn_obj_tuple_getiter,
                                parent, &qn_type_tuple);

qn_obj_t os_uname(void) {
    static const char *const values[UNAME_FIELDS] = {
        "rp2350a", "rp2350a", "11.0.0", "11.0.0-alpha.1 on 2026-09-24", "Raspberry Pi Pico 2 with rp2350a",
    };
    qn_obj_t items[UNAME_FIELDS];
    for (size_t i = 0; i < UNAME_FIELDS; i++) {
        items[i] = qn_obj_new_str_from_cstr(values[i]);
    }
    qn_obj_tuple_t *t = (qn_obj_tuple_t *)QN_OBJ_TO_PTR(qn_obj_new_tuple(UNAME_FIELDS, items));
    // Swapping the type is possible because the named result adds no fields to the tuple's layout.
    // Afterwards item 4 and the attribute machine give the same string.
    t->base.type = &uname_result_type;
    return QN_OBJ_FROM_PTR(t);
}

qn_obj_t os_urandom(qn_obj_t n_in) {
    qn_int_t n = qn_obj_get_int(n_in);
    // Must come before the casts to size_t, where -1 would become an enormous length.
    if (n < 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("negative count"));
    }
    // The extra byte keeps the request above zero when n is 0, so an empty result takes the same
    // path as any other.
    byte *buf = (byte *)m_malloc((size_t)n + 1);
    if (!common_hal_os_urandom(buf, (size_t)n)) {
        // Freed before raising, because the raise does not come back here.
        m_free(buf);
        qn_raise_NotImplementedError(QN_ERROR_TEXT("No hardware random available"));
    }
    qn_obj_t r = qn_obj_new_bytes(buf, (size_t)n);
    m_free(buf);
    return r;
}

// Serves both names: remove and unlink share one function object in the table.
static qn_obj_t os_unlink_or_remove(qn_obj_t path) {
    return qn_vfs_remove(path);
}

static QN_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, qn_vfs_chdir);
static QN_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, qn_vfs_getcwd);
// The path is optional: zero or one argument.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, qn_vfs_listdir);
static QN_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, qn_vfs_mkdir);
static QN_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, os_unlink_or_remove);
static QN_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, qn_vfs_rename);
static QN_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, qn_vfs_rmdir);
static QN_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, qn_vfs_stat);
static QN_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, qn_vfs_statvfs);
static QN_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, qn_vfs_utime);
static QN_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, qn_vfs_sync);
static QN_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);
static QN_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

static const qn_rom_map_elem_t os_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_os)},
    {QN_ROM_QSTR(QN_QSTR_chdir), QN_ROM_PTR(&os_chdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_getcwd), QN_ROM_PTR(&os_getcwd_obj)},
    {QN_ROM_QSTR(QN_QSTR_getenv), QN_ROM_PTR(&os_getenv_obj)},
    {QN_ROM_QSTR(QN_QSTR_listdir), QN_ROM_PTR(&os_listdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_mkdir), QN_ROM_PTR(&os_mkdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_remove), QN_ROM_PTR(&os_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_unlink), QN_ROM_PTR(&os_remove_obj)},
    {QN_ROM_QSTR(QN_QSTR_rename), QN_ROM_PTR(&os_rename_obj)},
    {QN_ROM_QSTR(QN_QSTR_rmdir), QN_ROM_PTR(&os_rmdir_obj)},
    {QN_ROM_QSTR(QN_QSTR_stat), QN_ROM_PTR(&os_stat_obj)},
    {QN_ROM_QSTR(QN_QSTR_statvfs), QN_ROM_PTR(&os_statvfs_obj)},
    {QN_ROM_QSTR(QN_QSTR_utime), QN_ROM_PTR(&os_utime_obj)},
    {QN_ROM_QSTR(QN_QSTR_sync), QN_ROM_PTR(&os_sync_obj)},
    {QN_ROM_QSTR(QN_QSTR_sep), QN_ROM_QSTR(QN_QSTR__slash_)},
    {QN_ROM_QSTR(QN_QSTR_uname), QN_ROM_PTR(&os_uname_obj)},
    {QN_ROM_QSTR(QN_QSTR_urandom), QN_ROM_PTR(&os_urandom_obj)},
};
QN_DEFINE_MODULE(qn_module_os, os_module_globals_table);
