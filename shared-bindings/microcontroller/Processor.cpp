// microcontroller.Processor: the one constant processor object with read-only properties.
#include <math.h>
#include "py/enum.h"
#include "py/objbytearray.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/util.h"

// Presents the processor to Python as one constant object. Its getters ignore self and, apart from
// architecture, which is None, ask the port again on each read and wrap the answer as a Python
// value. The getters are wrapped as read-only properties, the locals table gives those their
// names, and the type at the end holds the table. The object carries nothing but its type pointer,
// so there is no state to set up or release.
const qn_obj_base_t common_hal_mcu_processor_obj = {&mcu_processor_type};

// A NaN from the port stands for no reading and reaches Python as None.
static qn_obj_t float_or_none(float value) {
    return isnan(value) ? qn_const_none : qn_obj_new_float(value);
}

static qn_obj_t processor_get_architecture(qn_obj_t self) { return qn_const_none; }
static qn_obj_t processor_get_frequency(qn_obj_t self) {
    return qn_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency());
}
// The port's number is looked up among the ResetReason members, so a reason added to the C enum
// needs a member there as well.
static qn_obj_t processor_get_reset_reason(qn_obj_t self) {
    return kv_enum_find(&mcu_reset_reason_type, common_hal_mcu_processor_get_reset_reason());
}
static qn_obj_t processor_get_temperature(qn_obj_t self) {
    return float_or_none(common_hal_mcu_processor_get_temperature());
}
static qn_obj_t processor_get_uid(qn_obj_t self) {
    uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH];
    common_hal_mcu_processor_get_uid(raw_id);
    // raw_id is a local array, so sizeof gives its full 32 bytes, not a pointer's size. The array
    // starts uninitialised and is returned whole, so the port has to fill every byte.
    return qn_obj_new_bytearray(sizeof raw_id, raw_id);
}
static qn_obj_t processor_get_voltage(qn_obj_t self) {
    return float_or_none(common_hal_mcu_processor_get_voltage());
}

KV_READ_ONLY_PROPERTY(processor_architecture, processor_get_architecture);
KV_READ_ONLY_PROPERTY(processor_frequency, processor_get_frequency);
KV_READ_ONLY_PROPERTY(processor_reset_reason, processor_get_reset_reason);
KV_READ_ONLY_PROPERTY(processor_temperature, processor_get_temperature);
KV_READ_ONLY_PROPERTY(processor_uid, processor_get_uid);
KV_READ_ONLY_PROPERTY(processor_voltage, processor_get_voltage);

static const qn_rom_map_elem_t processor_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_architecture), QN_ROM_PTR(&processor_architecture_obj)},
    {QN_ROM_QSTR(QN_QSTR_frequency), QN_ROM_PTR(&processor_frequency_obj)},
    {QN_ROM_QSTR(QN_QSTR_reset_reason), QN_ROM_PTR(&processor_reset_reason_obj)},
    {QN_ROM_QSTR(QN_QSTR_temperature), QN_ROM_PTR(&processor_temperature_obj)},
    {QN_ROM_QSTR(QN_QSTR_uid), QN_ROM_PTR(&processor_uid_obj)},
    {QN_ROM_QSTR(QN_QSTR_voltage), QN_ROM_PTR(&processor_voltage_obj)},
};
static QN_DEFINE_CONST_DICT(processor_locals, processor_locals_table);

QN_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, QN_QSTR_Processor, QN_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &processor_locals);
