// displayio.Colorspace: the input colour spaces as constant members printed displayio.Colorspace.NAME.
#include "py/enum.h"
#include "shared-bindings/displayio/ColorConverter.h"

// Defines the Colorspace type as a fixed set of constant members, each tying an enum value to a
// name. The locals table publishes them as attributes of the type by pointing into the member
// array, and printing is left to the shared enum helper. The ColorConverter constructor goes the
// other way, from member to enum value.
static void colorspace_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    kv_enum_obj_print_helper(QN_QSTR_displayio, print, self, kind);
}

// The order matters, because the table below refers to these entries by position. A member
// inserted in the middle would shift the later ones and leave their names pointing at the wrong
// colour space.
static const kv_enum_obj_t colorspace_members[] = {
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB888, QN_QSTR_RGB888),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB565, QN_QSTR_RGB565),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB555, QN_QSTR_RGB555),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB565_SWAPPED, QN_QSTR_RGB565_SWAPPED),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_RGB555_SWAPPED, QN_QSTR_RGB555_SWAPPED),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR565, QN_QSTR_BGR565),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR555, QN_QSTR_BGR555),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR565_SWAPPED, QN_QSTR_BGR565_SWAPPED),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_BGR555_SWAPPED, QN_QSTR_BGR555_SWAPPED),
    KV_ENUM_MEMBER(displayio_colorspace_type, DISPLAYIO_COLORSPACE_L8, QN_QSTR_L8),
};

// Each name must match the entry it points to: RGB565_SWAPPED is entry 3 and L8, the last, is
// entry 9. A new member needs a line in both tables.
static const qn_rom_map_elem_t colorspace_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_RGB888), QN_ROM_PTR(&colorspace_members[0])},
    {QN_ROM_QSTR(QN_QSTR_RGB565), QN_ROM_PTR(&colorspace_members[1])},
    {QN_ROM_QSTR(QN_QSTR_RGB555), QN_ROM_PTR(&colorspace_members[2])},
    {QN_ROM_QSTR(QN_QSTR_RGB565_SWAPPED), QN_ROM_PTR(&colorspace_members[3])},
    {QN_ROM_QSTR(QN_QSTR_RGB555_SWAPPED), QN_ROM_PTR(&colorspace_members[4])},
    {QN_ROM_QSTR(QN_QSTR_BGR565), QN_ROM_PTR(&colorspace_members[5])},
    {QN_ROM_QSTR(QN_QSTR_BGR555), QN_ROM_PTR(&colorspace_members[6])},
    {QN_ROM_QSTR(QN_QSTR_BGR565_SWAPPED), QN_ROM_PTR(&colorspace_members[7])},
    {QN_ROM_QSTR(QN_QSTR_BGR555_SWAPPED), QN_ROM_PTR(&colorspace_members[8])},
    {QN_ROM_QSTR(QN_QSTR_L8), QN_ROM_PTR(&colorspace_members[9])},
};
static QN_DEFINE_CONST_DICT(colorspace_locals, colorspace_locals_table);

// No make_new slot is filled, so the array above supplies the members.
QN_DEFINE_CONST_OBJ_TYPE(displayio_colorspace_type, QN_QSTR_Colorspace, QN_TYPE_FLAG_NONE, print, colorspace_print,
                         locals_dict, &colorspace_locals);
