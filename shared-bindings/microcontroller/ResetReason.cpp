// microcontroller.ResetReason: enum members for why the processor last started.
#include "py/enum.h"
#include "shared-bindings/microcontroller/__init__.h"

// Gives each reset reason number a constant Python object and publishes those objects by name on
// the ResetReason type. The members array ties a number to a name, the locals table points into
// that array by position, and the type joins the table with a print function. The processor's
// reset_reason getter searches this type for the number the port reports.
static const kv_enum_obj_t reset_reason_members[] = {
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_POWER_ON, QN_QSTR_POWER_ON),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_BROWNOUT, QN_QSTR_BROWNOUT),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_SOFTWARE, QN_QSTR_SOFTWARE),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_DEEP_SLEEP_ALARM, QN_QSTR_DEEP_SLEEP_ALARM),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_RESET_PIN, QN_QSTR_RESET_PIN),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_WATCHDOG, QN_QSTR_WATCHDOG),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_UNKNOWN, QN_QSTR_UNKNOWN),
    KV_ENUM_MEMBER(mcu_reset_reason_type, MCU_RESET_REASON_RESCUE_DEBUG, QN_QSTR_RESCUE_DEBUG),
};

// The indexes are array positions, not reason numbers. Both agree at present, as with WATCHDOG,
// which is 5 and sits in slot 5. Inserting a member in the middle moves the later ones, and each
// index after it must then be raised, or a name would lead to another reason.
static const qn_rom_map_elem_t reset_reason_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_POWER_ON), QN_ROM_PTR(&reset_reason_members[0])},
    {QN_ROM_QSTR(QN_QSTR_BROWNOUT), QN_ROM_PTR(&reset_reason_members[1])},
    {QN_ROM_QSTR(QN_QSTR_SOFTWARE), QN_ROM_PTR(&reset_reason_members[2])},
    {QN_ROM_QSTR(QN_QSTR_DEEP_SLEEP_ALARM), QN_ROM_PTR(&reset_reason_members[3])},
    {QN_ROM_QSTR(QN_QSTR_RESET_PIN), QN_ROM_PTR(&reset_reason_members[4])},
    {QN_ROM_QSTR(QN_QSTR_WATCHDOG), QN_ROM_PTR(&reset_reason_members[5])},
    {QN_ROM_QSTR(QN_QSTR_UNKNOWN), QN_ROM_PTR(&reset_reason_members[6])},
    {QN_ROM_QSTR(QN_QSTR_RESCUE_DEBUG), QN_ROM_PTR(&reset_reason_members[7])},
};
static QN_DEFINE_CONST_DICT(reset_reason_locals, reset_reason_locals_table);

static void reset_reason_print(const qn_print_t *print, qn_obj_t self, qn_print_kind_t kind) {
    kv_enum_obj_print_helper(QN_QSTR_microcontroller, print, self, kind);
}

QN_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, QN_QSTR_ResetReason, QN_TYPE_FLAG_NONE, print, reset_reason_print,
                         locals_dict, &reset_reason_locals);
