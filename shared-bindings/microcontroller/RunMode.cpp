// microcontroller.RunMode: the modes a reset may start the board in, as plain constant members.
#include "py/enum.h"
#include "shared-bindings/microcontroller/__init__.h"

// Defines the run modes as constant enum objects and publishes them by name on the RunMode type.
// The microcontroller module's on_next_reset accepts members of this type and hands their numbers
// to the port.
const kv_enum_obj_t run_mode_members[] = {
    KV_ENUM_MEMBER(mcu_run_mode_type, RUNMODE_UF2, QN_QSTR_UF2),
    KV_ENUM_MEMBER(mcu_run_mode_type, RUNMODE_NORMAL, QN_QSTR_NORMAL),
    KV_ENUM_MEMBER(mcu_run_mode_type, RUNMODE_SAFE_MODE, QN_QSTR_SAFE_MODE),
    KV_ENUM_MEMBER(mcu_run_mode_type, RUNMODE_BOOTLOADER, QN_QSTR_BOOTLOADER),
};

// Each name picks its member by array position, so SAFE_MODE must stay in slot 2 or this index
// must change with it.
static const qn_rom_map_elem_t run_mode_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_UF2), QN_ROM_PTR(&run_mode_members[0])},
    {QN_ROM_QSTR(QN_QSTR_NORMAL), QN_ROM_PTR(&run_mode_members[1])},
    {QN_ROM_QSTR(QN_QSTR_SAFE_MODE), QN_ROM_PTR(&run_mode_members[2])},
    {QN_ROM_QSTR(QN_QSTR_BOOTLOADER), QN_ROM_PTR(&run_mode_members[3])},
};
static QN_DEFINE_CONST_DICT(run_mode_locals, run_mode_locals_table);

static void run_mode_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    kv_enum_obj_print_helper(QN_QSTR_microcontroller, print, self, kind);
}

QN_DEFINE_CONST_OBJ_TYPE(mcu_run_mode_type, QN_QSTR_RunMode, QN_TYPE_FLAG_NONE, print, run_mode_print, locals_dict,
                         &run_mode_locals);
