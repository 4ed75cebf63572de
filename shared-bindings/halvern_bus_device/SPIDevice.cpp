// halvern_bus_device.SPIDevice: argument rules, then one helper operation per method.
#include "shared-bindings/halvern_bus_device/SPIDevice.h"
#include "py/argcheck.h"
#include "py/runtime.h"

// Binds a device on a shared SPI bus to scripts as a context manager. The constructor checks the
// settings and stores them through the common_hal construct helper. Entering a with block calls
// the enter helper and yields the bus, on which the script does its transfers; leaving the block
// calls the exit helper. The class therefore has no read or write methods of its own.
static qn_obj_t spidevice_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_spi, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_chip_select, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_cs_active_value, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_baudrate, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 100000}},
        {QN_QSTR_polarity, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_phase, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_extra_clocks, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Chip select may be None, but any other value must be a DigitalInOut, which makes the pointer
    // cast further down valid.
    qn_obj_t cs = qn_arg_validate_type_or_none(vals[ARG_chip_select].u_obj, &digitalio_digitalinout_type,
                                               QN_QSTR_chip_select);
    // The lower bound of 1 rules out zero and negative rates, so the later cast to uint32_t cannot
    // turn a negative number into a huge rate. The bound of 0 on extra_clocks does the same there.
    qn_int_t baudrate = qn_arg_validate_int_min(vals[ARG_baudrate].u_int, 1, QN_QSTR_baudrate);
    qn_int_t polarity = qn_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, QN_QSTR_polarity);
    qn_int_t phase = qn_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, QN_QSTR_phase);
    qn_int_t extra_clocks = qn_arg_validate_int_min(vals[ARG_extra_clocks].u_int, 0, QN_QSTR_extra_clocks);
    halvern_bus_device_spidevice_obj_t *self = qn_obj_malloc(halvern_bus_device_spidevice_obj_t, type);
    // All checks have passed by now, so a bad argument raises before anything is allocated or the
    // chip select pin is driven. A chip select of None becomes a null pointer.
    common_hal_halvern_bus_device_spidevice_construct(
        self, vals[ARG_spi].u_obj,
        cs == qn_const_none ? nullptr : (digitalio_digitalinout_obj_t *)QN_OBJ_TO_PTR(cs),
        vals[ARG_cs_active_value].u_bool, (uint32_t)baudrate, (uint8_t)polarity, (uint8_t)phase,
        (uint32_t)extra_clocks);
    return QN_OBJ_FROM_PTR(self);
}

static halvern_bus_device_spidevice_obj_t *native(qn_obj_t self_in) {
    return (halvern_bus_device_spidevice_obj_t *)QN_OBJ_TO_PTR(self_in);
}

// Hands back the bus rather than the device, unlike I2CDevice, so the name bound by the with
// statement is the SPI object.
static qn_obj_t spidevice_enter(qn_obj_t self_in) {
    return common_hal_halvern_bus_device_spidevice_enter(native(self_in));
}
static QN_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

static qn_obj_t spidevice_exit(size_t n_args, const qn_obj_t *args) {
    common_hal_halvern_bus_device_spidevice_exit(native(args[0]));
    return qn_const_none;
}
// Takes self plus the three exception values of the with protocol, which go unused; returning None
// does not suppress the exception.
static QN_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 4, 4, spidevice_exit);

static const qn_rom_map_elem_t spidevice_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&spidevice_enter_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&spidevice_exit_obj)},
};
static QN_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_dict_table);

QN_DEFINE_CONST_OBJ_TYPE(halvern_bus_device_spidevice_type, QN_QSTR_SPIDevice, QN_TYPE_FLAG_NONE, make_new,
                         spidevice_make_new, locals_dict, &spidevice_locals_dict);
