// displayio.OnDiskBitmap: the file argument (a path is opened "rb") and the read-only members.
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/qnhost.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

// Turns a path or an already open file into a disk-backed bitmap object that Python code can query
// but not change. A string is opened first, and the result then passes the same type check as a
// file handed in directly, so both routes reach the construct call with a FAT file object. The
// getters convert the instance with self_of and ask the shared module for each value. The
// properties wrap those getters, and the locals table at the end gives them their Python names.
static qn_obj_t ondiskbitmap_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    qn_arg_check_num(n_args, n_kw, 1, 1, false);
    qn_obj_t file = args[0];
    if (qn_obj_is_str(file)) {
        qn_obj_t open_args[2] = {file, QN_OBJ_NEW_QSTR(QN_QSTR_rb)};
        file = qn_call_function_n_kw(QN_OBJ_FROM_PTR(&qn_vfs_open_obj), 2, 0, open_args);
    }
    // This also covers the object returned by the open call above: a path that yields another kind
    // of file raises the same TypeError.
    if (!qn_obj_is_type(file, &qn_type_vfs_fat_fileio)) {
        qn_raise_TypeError(QN_ERROR_TEXT("file must be a file opened in byte mode"));
    }
    displayio_ondiskbitmap_t *self = qn_obj_malloc(displayio_ondiskbitmap_t, &displayio_ondiskbitmap_type);
    common_hal_displayio_ondiskbitmap_construct(self, file);
    return QN_OBJ_FROM_PTR(self);
}

static displayio_ondiskbitmap_t *self_of(qn_obj_t self_in) {
    return (displayio_ondiskbitmap_t *)QN_OBJ_TO_PTR(self_in);
}
static qn_obj_t ondiskbitmap_get_width(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_width(self_of(self_in)));
}
static qn_obj_t ondiskbitmap_get_height(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_height(self_of(self_in)));
}
static qn_obj_t ondiskbitmap_get_pixel_shader(qn_obj_t self_in) {
    return common_hal_displayio_ondiskbitmap_get_pixel_shader(self_of(self_in));
}
KV_READ_ONLY_PROPERTY(ondiskbitmap_width, ondiskbitmap_get_width);
KV_READ_ONLY_PROPERTY(ondiskbitmap_height, ondiskbitmap_get_height);
KV_READ_ONLY_PROPERTY(ondiskbitmap_pixel_shader, ondiskbitmap_get_pixel_shader);

static const qn_rom_map_elem_t ondiskbitmap_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_width), QN_ROM_PTR(&ondiskbitmap_width_obj)},
    {QN_ROM_QSTR(QN_QSTR_height), QN_ROM_PTR(&ondiskbitmap_height_obj)},
    {QN_ROM_QSTR(QN_QSTR_pixel_shader), QN_ROM_PTR(&ondiskbitmap_pixel_shader_obj)},
};
static QN_DEFINE_CONST_DICT(ondiskbitmap_locals, ondiskbitmap_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(displayio_ondiskbitmap_type, QN_QSTR_OnDiskBitmap, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         ondiskbitmap_make_new, locals_dict, &ondiskbitmap_locals);
