// The microcontroller module: argument checks, then one port operation per function.
#include "py/argcheck.h"
#include "py/enum.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/nvm/ByteArray.h"

// Wraps the port's delay, interrupt and reset operations as Python functions and gathers them,
// with the processor object, the nvm area and the related types, into the microcontroller module.
// The functions hold no state: each converts or checks its argument if it has one, then makes one
// port call.
static qn_obj_t mcu_delay_us(qn_obj_t delay) {
    common_hal_mcu_delay_us((uint32_t)qn_obj_get_int(delay));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

// No nesting count is kept at this level, so pairing this with enable_interrupts is left to the
// caller and the port.
static qn_obj_t mcu_disable_interrupts(void) {
    common_hal_mcu_disable_interrupts();
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

static qn_obj_t mcu_enable_interrupts(void) {
    common_hal_mcu_enable_interrupts();
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

static qn_obj_t mcu_on_next_reset(qn_obj_t run_mode) {
    // The type is checked first, so a plain integer such as 2 is refused even though it equals a
    // mode's number.
    if (!qn_obj_is_type(run_mode, &mcu_run_mode_type)) {
        qn_arg_error_invalid(QN_QSTR_run_mode);
    }
    // Unwraps the member to its number, for example RunMode.SAFE_MODE to 2. The reset itself is a
    // separate call.
    common_hal_mcu_on_next_reset((mcu_runmode_t)kv_enum_value(&mcu_run_mode_type, run_mode, QN_QSTR_run_mode));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

static qn_obj_t mcu_reset(void) {
    // There is no return statement because the port function is declared as not returning. An
    // implementation that did return would run off the end of a function that owes a value.
    common_hal_mcu_reset();
}
static QN_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

// watchdog is present but None, so reading it gives a value instead of a missing attribute. Pin
// and pin differ only in case: the first is the type, the second a module.
static const qn_rom_map_elem_t mcu_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_microcontroller)},
    {QN_ROM_QSTR(QN_QSTR_cpu), QN_ROM_PTR(&common_hal_mcu_processor_obj)},
    {QN_ROM_QSTR(QN_QSTR_delay_us), QN_ROM_PTR(&mcu_delay_us_obj)},
    {QN_ROM_QSTR(QN_QSTR_disable_interrupts), QN_ROM_PTR(&mcu_disable_interrupts_obj)},
    {QN_ROM_QSTR(QN_QSTR_enable_interrupts), QN_ROM_PTR(&mcu_enable_interrupts_obj)},
    {QN_ROM_QSTR(QN_QSTR_on_next_reset), QN_ROM_PTR(&mcu_on_next_reset_obj)},
    {QN_ROM_QSTR(QN_QSTR_reset), QN_ROM_PTR(&mcu_reset_obj)},
    {QN_ROM_QSTR(QN_QSTR_nvm), QN_ROM_PTR(&common_hal_mcu_nvm_obj)},
    {QN_ROM_QSTR(QN_QSTR_watchdog), QN_ROM_NONE},
    {QN_ROM_QSTR(QN_QSTR_ResetReason), QN_ROM_PTR(&mcu_reset_reason_type)},
    {QN_ROM_QSTR(QN_QSTR_RunMode), QN_ROM_PTR(&mcu_run_mode_type)},
    {QN_ROM_QSTR(QN_QSTR_Pin), QN_ROM_PTR(&mcu_pin_type)},
    {QN_ROM_QSTR(QN_QSTR_pin), QN_ROM_PTR(&mcu_pin_module)},
    {QN_ROM_QSTR(QN_QSTR_Processor), QN_ROM_PTR(&mcu_processor_type)},
};
QN_DEFINE_MODULE(qn_module_microcontroller, mcu_module_globals_table);
