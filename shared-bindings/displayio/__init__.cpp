// The displayio module: the scene-graph and shader classes and release_displays().
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/__init__.h"

// Builds the Python module displayio by tying names to class objects defined in their own binding
// sources, plus one function. That function passes straight through to the shared module and
// returns None. The globals table is what makes these names reachable from Python, and the module
// definition at the end takes it as its contents.
static qn_obj_t displayio_release_displays(void) {
    common_hal_displayio_release_displays();
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(displayio_release_displays_obj, displayio_release_displays);

// A new class needs a line here as well as a declaration of its type object from one of the
// headers included above.
static const qn_rom_map_elem_t displayio_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_displayio)},
    {QN_ROM_QSTR(QN_QSTR_Bitmap), QN_ROM_PTR(&displayio_bitmap_type)},
    {QN_ROM_QSTR(QN_QSTR_ColorConverter), QN_ROM_PTR(&displayio_colorconverter_type)},
    {QN_ROM_QSTR(QN_QSTR_Colorspace), QN_ROM_PTR(&displayio_colorspace_type)},
    {QN_ROM_QSTR(QN_QSTR_Group), QN_ROM_PTR(&displayio_group_type)},
    {QN_ROM_QSTR(QN_QSTR_OnDiskBitmap), QN_ROM_PTR(&displayio_ondiskbitmap_type)},
    {QN_ROM_QSTR(QN_QSTR_Palette), QN_ROM_PTR(&displayio_palette_type)},
    {QN_ROM_QSTR(QN_QSTR_TileGrid), QN_ROM_PTR(&displayio_tilegrid_type)},
    {QN_ROM_QSTR(QN_QSTR_release_displays), QN_ROM_PTR(&displayio_release_displays_obj)},
};
QN_DEFINE_MODULE(qn_module_displayio, displayio_module_globals_table);
