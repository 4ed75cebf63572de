// busio.SPI: argument rules and messages, the lock rule of every transfer, then one port operation per
// method; a failed transfer is OSError(EIO).
#include "shared-bindings/busio/SPI.h"
#include "platform/errno_codes.h"
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/busio/__init__.h"
#include "shared-bindings/util.h"

// Gives Python an SPI bus whose configuration and transfers need the caller to hold its lock. The
// constructor claims the pins and builds the port's object; code then takes the lock, may
// configure the bus, transfers data and unlocks. Both one-way transfers share a single function,
// while the two-way transfer has its own. The port reports success as a bool, and false becomes an
// OSError.
#define BUSIO_END_DEFAULT 2147483647

// Pins are checked before anything is allocated. MOSI and MISO may be given by position or left
// out, but half_duplex is keyword only.
static qn_obj_t spi_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    enum { ARG_clock, ARG_MOSI, ARG_MISO, ARG_half_duplex };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_clock, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_MOSI, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_MISO, QN_ARG_OBJ, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_half_duplex, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    const mcu_pin_obj_t *clock = validate_obj_is_free_pin(vals[ARG_clock].u_obj, QN_QSTR_clock);
    const mcu_pin_obj_t *mosi = validate_obj_is_free_pin_or_none(vals[ARG_MOSI].u_obj, QN_QSTR_mosi);
    const mcu_pin_obj_t *miso = validate_obj_is_free_pin_or_none(vals[ARG_MISO].u_obj, QN_QSTR_miso);
    // Either data pin may be None for a bus that only sends or only receives; with neither there
    // would be nothing to transfer.
    if (mosi == nullptr && miso == nullptr) {
        qn_raise_ValueError(QN_ERROR_TEXT("Must provide MISO or MOSI pin"));
    }
    // The port supplies the size because its object is opaque here, and the finaliser lets a
    // collected bus be released through __del__.
    busio_spi_obj_t *self =
        (busio_spi_obj_t *)qn_obj_malloc_with_finaliser_helper(common_hal_busio_spi_size(), &busio_spi_type);
    common_hal_busio_spi_construct(self, clock, mosi, miso, vals[ARG_half_duplex].u_bool);
    return QN_OBJ_FROM_PTR(self);
}

// Raises for a deinitialised bus and otherwise returns the port's object. It doesn't look at the
// lock, which suits unlock and the frequency getter.
static busio_spi_obj_t *checked(qn_obj_t self_in) {
    busio_spi_obj_t *self = (busio_spi_obj_t *)QN_OBJ_TO_PTR(self_in);
    busio_check_deinited(common_hal_busio_spi_deinited(self));
    return self;
}

// The guard for configure and the transfers. The deinit test comes first, so a closed bus gets its
// own error and not the one about the lock.
static busio_spi_obj_t *checked_locked(qn_obj_t self_in) {
    busio_spi_obj_t *self = checked(self_in);
    busio_check_lock(common_hal_busio_spi_has_lock(self));
    return self;
}

// The port's bool carries no reason, so each failure is raised with the same error number.
static void raise_if_failed(bool ok) {
    if (!ok) {
        qn_raise_OSError(EIO);
    }
}

// Skips the deinit check, so a second call raises no error here; __del__ uses the same function
// and may run after an explicit deinit.
static qn_obj_t spi_deinit(qn_obj_t self_in) {
    common_hal_busio_spi_deinit((busio_spi_obj_t *)QN_OBJ_TO_PTR(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

// No deinitialised check: a deinitialised bus simply cannot be locked.
static qn_obj_t spi_try_lock(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_busio_spi_try_lock((busio_spi_obj_t *)QN_OBJ_TO_PTR(self_in)));
}
static QN_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

static qn_obj_t spi_unlock(qn_obj_t self_in) {
    common_hal_busio_spi_unlock(checked(self_in));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

// Arguments left out fall back to the table's defaults and not to the current settings:
// configure(baudrate=1000000) also sets polarity 0, phase 0 and 8 bits.
static qn_obj_t spi_configure(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_baudrate, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 100000}},
        {QN_QSTR_polarity, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_phase, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_bits, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 8}},
    };
    busio_spi_obj_t *self = checked_locked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Polarity and phase can each be only 0 or 1. All the checks run before the port is called, so
    // a bad value leaves the bus as it was.
    uint8_t polarity = (uint8_t)qn_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, QN_QSTR_polarity);
    uint8_t phase = (uint8_t)qn_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, QN_QSTR_phase);
    // Only 8 and 9 bits are accepted.
    uint8_t bits = (uint8_t)qn_arg_validate_int_range(vals[ARG_bits].u_int, 8, 9, QN_QSTR_bits);
    // There is no upper limit here. The rate that is in effect can be read from the frequency
    // property.
    qn_int_t baudrate = qn_arg_validate_int_min(vals[ARG_baudrate].u_int, 1, QN_QSTR_baudrate);
    raise_if_failed(common_hal_busio_spi_configure(self, (uint32_t)baudrate, polarity, phase, bits));
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

// write and readinto: a slice of a buffer (readinto also takes the byte it sends meanwhile).
static qn_obj_t spi_one_way(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args, bool read) {
    // write_value has to stay last, both here and in the table, because the parse call below
    // leaves out the last row for a write.
    enum { ARG_buffer, ARG_start, ARG_end, ARG_write_value };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = BUSIO_END_DEFAULT}},
        {QN_QSTR_write_value, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    };
    busio_spi_obj_t *self = checked_locked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    // A write passes one row fewer, so 3 of the 4 rows are parsed and write_value is refused as an
    // unknown keyword. Its entry in vals then stays unset and must not be read on the write path.
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed) - (read ? 0 : 1), allowed, vals);
    uint8_t *data;
    size_t len = busio_buffer_slice(vals[ARG_buffer].u_obj, read ? QN_BUF_WRITE : QN_BUF_READ, vals[ARG_start].u_int,
                                    vals[ARG_end].u_int, &data);
    // An empty slice succeeds without touching the bus. The I2C binding differs here, since an
    // empty write there still goes out.
    if (len != 0) {
        // Only the chosen branch of the conditional is evaluated, so write_value is read only when
        // it was parsed. The cast keeps its low 8 bits: 0x1FF is sent as 0xFF.
        raise_if_failed(read ? common_hal_busio_spi_read(self, data, len, (uint8_t)vals[ARG_write_value].u_int)
                             : common_hal_busio_spi_write(self, data, len));
    }
    return qn_const_none;
}

static qn_obj_t spi_write(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return spi_one_way(n_args, args, kw_args, false);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

static qn_obj_t spi_readinto(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    return spi_one_way(n_args, args, kw_args, true);
}
static QN_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

// Sends one slice while filling the other. Each slice has its own start and end, so the buffers
// may differ in size as long as the slices match.
static qn_obj_t spi_write_readinto(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_out_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_in_buffer, QN_ARG_OBJ | QN_ARG_REQUIRED, {}},
        {QN_QSTR_out_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_out_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = BUSIO_END_DEFAULT}},
        {QN_QSTR_in_start, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_in_end, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = BUSIO_END_DEFAULT}},
    };
    busio_spi_obj_t *self = checked_locked(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    uint8_t *out, *in;
    size_t out_len = busio_buffer_slice(vals[ARG_out_buffer].u_obj, QN_BUF_READ, vals[ARG_out_start].u_int,
                                        vals[ARG_out_end].u_int, &out);
    size_t in_len = busio_buffer_slice(vals[ARG_in_buffer].u_obj, QN_BUF_WRITE, vals[ARG_in_start].u_int,
                                       vals[ARG_in_end].u_int, &in);
    // SPI takes in one byte for each byte it sends, and the port gets a single length for both
    // slices. With out_start=2 on a 6-byte buffer, the input slice must be 4 bytes long.
    if (out_len != in_len) {
        qn_raise_ValueError(QN_ERROR_TEXT("buffer slices must be of equal length"));
    }
    // The lengths are equal by now, so testing one covers both; two empty slices return without a
    // transfer.
    if (out_len != 0) {
        raise_if_failed(common_hal_busio_spi_transfer(self, out, in, out_len));
    }
    return qn_const_none;
}
static QN_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

// Can be read without holding the lock, but raises once the bus is deinitialised. The unsigned
// conversion keeps large rates from turning negative.
static qn_obj_t spi_get_frequency(qn_obj_t self_in) {
    return qn_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(checked(self_in)));
}
KV_READ_ONLY_PROPERTY(spi_frequency, spi_get_frequency);

// __enter__ returns the bus itself, so entering a with block neither locks nor configures it.
static const qn_rom_map_elem_t spi_locals_dict_table[] = {
    {QN_ROM_QSTR(QN_QSTR_deinit), QN_ROM_PTR(&spi_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___del__), QN_ROM_PTR(&spi_deinit_obj)},
    {QN_ROM_QSTR(QN_QSTR___enter__), QN_ROM_PTR(&qn_identity_obj)},
    {QN_ROM_QSTR(QN_QSTR___exit__), QN_ROM_PTR(&default___exit___obj)},
    {QN_ROM_QSTR(QN_QSTR_configure), QN_ROM_PTR(&spi_configure_obj)},
    {QN_ROM_QSTR(QN_QSTR_try_lock), QN_ROM_PTR(&spi_try_lock_obj)},
    {QN_ROM_QSTR(QN_QSTR_unlock), QN_ROM_PTR(&spi_unlock_obj)},
    {QN_ROM_QSTR(QN_QSTR_readinto), QN_ROM_PTR(&spi_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_write), QN_ROM_PTR(&spi_write_obj)},
    {QN_ROM_QSTR(QN_QSTR_write_readinto), QN_ROM_PTR(&spi_write_readinto_obj)},
    {QN_ROM_QSTR(QN_QSTR_frequency), QN_ROM_PTR(&spi_frequency_obj)},
};
static QN_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_dict_table);

// The special accessors flag is needed for frequency, which is a property; without it, reading the
// attribute would not run the getter.
QN_DEFINE_CONST_OBJ_TYPE(busio_spi_type, QN_QSTR_SPI, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, spi_make_new,
                         locals_dict, &spi_locals_dict);
