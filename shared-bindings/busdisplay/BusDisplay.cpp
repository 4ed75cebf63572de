// busdisplay.BusDisplay and its module: argument rules and messages; the object lives in the display slot.
#include "shared-bindings/busdisplay/BusDisplay.h"
#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/__init__.h"

// Checks Python arguments for a bus-driven display and passes them to the common_hal functions
// that do the work. The constructor parses and validates first, then takes a slot from the shared
// display table and builds the object in place, giving the slot back if construction raises.
// Methods and property accessors take a Python object, get the native display from it through
// self_of, and turn a false or negative result into a Python exception. The tables at the end bind
// these functions to the names seen from Python.
static qn_obj_t busdisplay_make_new(const qn_obj_type_t *type, size_t n_args, size_t n_kw, const qn_obj_t *args) {
    // The order here must match the rows of the table below, because the parsed values are indexed
    // by these constants. A row added in one place only would shift the meaning of the arguments
    // after it.
    enum { ARG_display_bus, ARG_init_sequence, ARG_width, ARG_height, ARG_colstart, ARG_rowstart, ARG_rotation,
           ARG_color_depth, ARG_grayscale, ARG_pixels_in_byte_share_row, ARG_bytes_per_cell,
           ARG_reverse_pixels_in_byte, ARG_reverse_bytes_in_word, ARG_set_column_command, ARG_set_row_command,
           ARG_write_ram_command, ARG_backlight_pin, ARG_brightness_command, ARG_brightness,
           ARG_single_byte_bounds, ARG_data_as_commands, ARG_auto_refresh, ARG_native_frames_per_second,
           ARG_backlight_on_high, ARG_SH1107_addressing, ARG_backlight_pwm_frequency };
    // The bus and the init sequence may be given by position; the rows from width on are keyword
    // only. Of those, width and height are required, so their zero defaults are never used.
    static const qn_arg_t allowed[] = {
        {QN_QSTR_display_bus, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_init_sequence, QN_ARG_OBJ | QN_ARG_REQUIRED, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_width, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_height, QN_ARG_INT | QN_ARG_KW_ONLY | QN_ARG_REQUIRED, {.u_int = 0}},
        {QN_QSTR_colstart, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_rowstart, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_rotation, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
        {QN_QSTR_color_depth, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 16}},
        {QN_QSTR_grayscale, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_pixels_in_byte_share_row, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_bytes_per_cell, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 1}},
        {QN_QSTR_reverse_pixels_in_byte, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_reverse_bytes_in_word, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_set_column_command, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0x2A}},
        {QN_QSTR_set_row_command, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0x2B}},
        {QN_QSTR_write_ram_command, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0x2C}},
        {QN_QSTR_backlight_pin, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_brightness_command, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 256}},
        {QN_QSTR_brightness, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_single_byte_bounds, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_data_as_commands, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_auto_refresh, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_native_frames_per_second, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 60}},
        {QN_QSTR_backlight_on_high, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = true}},
        {QN_QSTR_SH1107_addressing, QN_ARG_BOOL | QN_ARG_KW_ONLY, {.u_bool = false}},
        {QN_QSTR_backlight_pwm_frequency, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 50000}},
    };
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    // Fills vals in table order, with defaults for arguments left out; a missing required argument
    // or an unknown keyword raises here, before any state has changed.
    qn_arg_parse_all_kw_array(n_args, n_kw, args, QN_ARRAY_SIZE(allowed), allowed, vals);
    qn_obj_t bus = vals[ARG_display_bus].u_obj;
    qn_buffer_info_t init;
    // Anything with a readable buffer will do as the sequence. The init record only describes
    // memory that belongs to that object, so it is passed on as a pointer and a length.
    qn_get_buffer_raise(vals[ARG_init_sequence].u_obj, &init, QN_BUF_READ);
    // None is the default and gives a null pointer, meaning no backlight pin; a pin that is
    // already in use is refused.
    const mcu_pin_obj_t *backlight = validate_obj_is_free_pin_or_none(vals[ARG_backlight_pin].u_obj,
                                                                      QN_QSTR_backlight_pin);
    // None stands for full brightness, so leaving the argument out and passing 1.0 have the same
    // effect. The default is an object and not a number because the value may be a float.
    qn_float_t brightness = vals[ARG_brightness].u_obj == qn_const_none
                                ? 1.0f : qn_obj_get_float(vals[ARG_brightness].u_obj);
    qn_int_t rotation = vals[ARG_rotation].u_int;
    // The remainder test takes any multiple of 90, also negative or above 360: -90 and 450 both
    // leave 0 and pass, while 45 leaves 45 and raises. The angle goes on to the constructor as
    // given.
    if (rotation % 90 != 0) {
        qn_raise_ValueError(QN_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    }
    qn_int_t depth = vals[ARG_color_depth].u_int;
    // This test comes before the general depth check so that, for example, the default depth of 16
    // combined with SH1107_addressing gets the message that names both arguments. Depth 16 alone
    // would pass the next check.
    if (vals[ARG_SH1107_addressing].u_bool && depth != 1) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be 1 when %q is True"), QN_QSTR_color_depth,
                                 QN_QSTR_SH1107_addressing);
    }
    // Only these depths are accepted; 3 or 12, for example, raises an invalid argument error.
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        qn_arg_error_invalid(QN_QSTR_color_depth);
    }
    // The range checks from here on also make the narrowing casts in the construct call lossless:
    // 32767 fits in uint16_t, and a size of 0 is refused. Widening a range means looking at the
    // matching cast and parameter type too.
    qn_int_t width = qn_arg_validate_int_range(vals[ARG_width].u_int, 1, 32767, QN_QSTR_width);
    qn_int_t height = qn_arg_validate_int_range(vals[ARG_height].u_int, 1, 32767, QN_QSTR_height);
    // The start offsets are signed and may be negative; their limits are exactly those of int16_t,
    // the type they are cast to below.
    qn_int_t colstart = qn_arg_validate_int_range(vals[ARG_colstart].u_int, -32768, 32767, QN_QSTR_colstart);
    qn_int_t rowstart = qn_arg_validate_int_range(vals[ARG_rowstart].u_int, -32768, 32767, QN_QSTR_rowstart);
    qn_int_t bytes_per_cell = qn_arg_validate_int_range(vals[ARG_bytes_per_cell].u_int, 1, 4, QN_QSTR_bytes_per_cell);
    // A command is a single byte, hence the limit of 255, although the column and row commands
    // travel as uint16_t.
    qn_int_t set_column = qn_arg_validate_int_range(vals[ARG_set_column_command].u_int, 0, 255,
                                                    QN_QSTR_set_column_command);
    qn_int_t set_row = qn_arg_validate_int_range(vals[ARG_set_row_command].u_int, 0, 255, QN_QSTR_set_row_command);
    qn_int_t write_ram = qn_arg_validate_int_range(vals[ARG_write_ram_command].u_int, 0, 255,
                                                   QN_QSTR_write_ram_command);
    // The upper limit, 256, is also the default and is one more than a byte can hold. That is why
    // this command is kept in a uint16_t: a cast to uint8_t would turn 256 into command 0.
    qn_int_t brightness_command = qn_arg_validate_int_range(vals[ARG_brightness_command].u_int, 0, 256,
                                                            QN_QSTR_brightness_command);
    // Unlike the target rate of refresh, a rate of 0 is accepted here and handed on to the
    // constructor.
    qn_int_t fps = qn_arg_validate_int_range(vals[ARG_native_frames_per_second].u_int, 0, 1000,
                                             QN_QSTR_native_frames_per_second);
    // The bus has to be one of the two supported types. Testing this before a slot is taken means
    // a wrong object leaves the display table as it was.
    if (!qn_obj_is_type(bus, &fourwire_fourwire_type) && !qn_obj_is_type(bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        qn_raise_ValueError(QN_ERROR_TEXT("Unsupported display bus type"));
    }
    // Lengths that run past the end of the sequence are refused before anything is sent.
    if (!busdisplay_init_sequence_valid((const uint8_t *)init.buf, init.len)) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("Invalid %q"), QN_QSTR_init_sequence);
    }
    // The slot is taken only after every argument check above, since those raise without any
    // cleanup. From here on, a failure has to give the slot back, which the guarded block below
    // does. A new check that can raise belongs above this line.
    primary_display_t *slot = allocate_display_or_raise();
    // The object is a member of the slot and not a heap allocation, so its address stays that of
    // the slot and its storage is reused after release.
    busdisplay_busdisplay_obj_t *self = &slot->display;
    // The type goes in before construction, so the slot already counts as a BusDisplay while the
    // constructor runs.
    self->base.type = &busdisplay_busdisplay_type;
    nlr_buf_t nlr;
    // nlr_push returns 0 when the guard is set up; if the constructor raises, control comes back
    // here with a non-zero value and goes to the else branch.
    if (nlr_push(&nlr) == 0) {
        // The arguments are matched by position only, and neighbouring bools and integers convert
        // silently, so a changed order would still compile. Keep this list in step with the
        // declaration in the header.
        common_hal_busdisplay_busdisplay_construct(
            self, bus, (uint16_t)width, (uint16_t)height, (int16_t)colstart, (int16_t)rowstart, (int32_t)rotation,
            (uint16_t)depth, vals[ARG_grayscale].u_bool, vals[ARG_pixels_in_byte_share_row].u_bool,
            (uint8_t)bytes_per_cell, vals[ARG_reverse_pixels_in_byte].u_bool, vals[ARG_reverse_bytes_in_word].u_bool,
            (uint16_t)set_column, (uint16_t)set_row, (uint8_t)write_ram, (const uint8_t *)init.buf, init.len,
            backlight, (uint16_t)brightness_command, brightness, vals[ARG_single_byte_bounds].u_bool,
            vals[ARG_data_as_commands].u_bool, vals[ARG_auto_refresh].u_bool, (uint16_t)fps,
            vals[ARG_backlight_on_high].u_bool, vals[ARG_SH1107_addressing].u_bool);
        // The guard must come off on the normal path; otherwise a later exception would jump into
        // this function's frame after it has returned.
        nlr_pop();
    } else {
        release_busdisplay(self);  // an interrupted initialisation leaves the slot free
        // With NoneType as its type, the storage no longer passes for a display when the type of
        // the slot is looked at.
        self->base.type = &qn_type_NoneType;
        // Raises the same exception again, so that Python sees the original error once the slot
        // has been cleaned up. This call doesn't return.
        nlr_jump(nlr.ret_val);
    }
    return QN_OBJ_FROM_PTR(self);
}

// Finds the native display behind a Python object. For an instance of a Python subclass the cast
// gives the embedded native object; when the cast finds nothing, obj itself is taken as the
// display. Methods should go through this function and not cast self directly, or subclass
// instances would be read with the wrong layout.
static busdisplay_busdisplay_obj_t *self_of(qn_obj_t obj) {
    qn_obj_t native = qn_obj_cast_to_native_base(obj, &busdisplay_busdisplay_type);
    return (busdisplay_busdisplay_obj_t *)QN_OBJ_TO_PTR(native != QN_OBJ_NULL ? native : obj);
}

// Raises whatever the argument is, with a message naming the attribute to use instead. The raise
// doesn't return, so no return value is needed.
static qn_obj_t busdisplay_show(qn_obj_t self_in, qn_obj_t group) {
    qn_raise_AttributeError(QN_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}
static QN_DEFINE_CONST_FUN_OBJ_2(busdisplay_show_obj, busdisplay_show);

// refresh(*, target_frames_per_second=None, minimum_frames_per_second=0)
static qn_obj_t busdisplay_refresh(size_t n_args, const qn_obj_t *args, qn_map_t *kw_args) {
    // Indexes the parsed values below, so it follows the row order of the table.
    enum { ARG_target_frames_per_second, ARG_minimum_frames_per_second };
    static const qn_arg_t allowed[] = {
        {QN_QSTR_target_frames_per_second, QN_ARG_OBJ | QN_ARG_KW_ONLY, {.u_rom_obj = QN_ROM_NONE}},
        {QN_QSTR_minimum_frames_per_second, QN_ARG_INT | QN_ARG_KW_ONLY, {.u_int = 0}},
    };
    // args[0] is the display itself; the parser below is therefore given args + 1 and one argument
    // fewer.
    busdisplay_busdisplay_obj_t *self = self_of(args[0]);
    qn_arg_val_t vals[QN_ARRAY_SIZE(allowed)];
    qn_arg_parse_all(n_args - 1, args + 1, kw_args, QN_ARRAY_SIZE(allowed), allowed, vals);
    // Rates of 0 (a division by zero) and above 1000 (no whole millisecond per frame) are refused.
    uint32_t target_ms = 0xffffffff;
    // None keeps the value 0xffffffff, which tells the refresh function that there is no target.
    // Testing for None first also keeps qn_obj_get_int from being called on it.
    if (vals[ARG_target_frames_per_second].u_obj != qn_const_none) {
        qn_int_t target = qn_arg_validate_int_range(qn_obj_get_int(vals[ARG_target_frames_per_second].u_obj), 1,
                                                    1000, QN_QSTR_target_frames_per_second);
        // Whole-number division, so the period is rounded down: 60 frames per second gives 16 ms,
        // 1000 gives 1 ms and 1 gives 1000 ms. The range check keeps the result between 1 and
        // 1000, so it can't be mistaken for the no-target value.
        target_ms = (uint32_t)(1000 / target);
    }
    uint32_t maximum_ms = 0xffffffff;
    qn_int_t minimum = vals[ARG_minimum_frames_per_second].u_int;
    // A minimum of 0, the default, or a negative one skips the range check and leaves the limit at
    // 0xffffffff. A positive one becomes the longest time per frame: 30 gives 33 ms, and 1001
    // raises.
    if (minimum > 0) {
        minimum = qn_arg_validate_int_range(minimum, 1, 1000, QN_QSTR_minimum_frames_per_second);
        maximum_ms = (uint32_t)(1000 / minimum);
    }
    // The result of the refresh call reaches Python as True or False; it isn't turned into an
    // exception here.
    return qn_obj_new_bool(common_hal_busdisplay_busdisplay_refresh(self, target_ms, maximum_ms));
}
static QN_DEFINE_CONST_FUN_OBJ_KW(busdisplay_refresh_obj, 1, busdisplay_refresh);

// Checks the row, the colour depth and the buffer, has the row written into the caller's buffer,
// and returns that same buffer object, so no new one is allocated.
static qn_obj_t busdisplay_fill_row(qn_obj_t self_in, qn_obj_t y_obj, qn_obj_t buffer_obj) {
    busdisplay_busdisplay_obj_t *self = self_of(self_in);
    // Rows count from 0, so a height of 128 allows 0 to 127; a negative row raises and doesn't
    // count from the end.
    qn_int_t y = qn_arg_validate_int_range(qn_obj_get_int(y_obj), 0, (qn_int_t)self->core.height - 1, QN_QSTR_y);
    // The size computed below assumes two bytes per pixel, which holds only at this depth.
    if (self->core.colorspace.depth != 16) {
        qn_raise_ValueError(QN_ERROR_TEXT("Display must have a 16 bit colorspace."));
    }
    qn_buffer_info_t info;
    qn_get_buffer_raise(buffer_obj, &info, QN_BUF_WRITE);
    // Two bytes per pixel, rounded up to whole 32-bit words because the row is filled through a
    // uint32_t pointer. A width of 129 needs 258 bytes, and (258 + 3) / 4 * 4 gives 260; a width
    // of 128 stays at 256.
    size_t needed = ((size_t)self->core.width * 2 + 3) / 4 * 4;
    // A longer buffer is accepted. The comparison is in bytes, so the element type of the buffer
    // doesn't matter.
    if (info.len < needed) {
        qn_raise_ValueError(QN_ERROR_TEXT("Buffer too small"));
    }
    common_hal_busdisplay_busdisplay_fill_row(self, (uint16_t)y, (uint32_t *)info.buf);
    return buffer_obj;
}
static QN_DEFINE_CONST_FUN_OBJ_3(busdisplay_fill_row_obj, busdisplay_fill_row);

static qn_obj_t busdisplay_get_auto_refresh(qn_obj_t self_in) {
    return qn_obj_new_bool(common_hal_busdisplay_busdisplay_get_auto_refresh(self_of(self_in)));
}
// Any Python value is accepted and judged by its truth, so 0, None and an empty list all switch it
// off.
static qn_obj_t busdisplay_set_auto_refresh(qn_obj_t self_in, qn_obj_t value) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self_of(self_in), qn_obj_is_true(value));
    return qn_const_none;
}
static qn_obj_t busdisplay_get_brightness(qn_obj_t self_in) {
    qn_float_t brightness = common_hal_busdisplay_busdisplay_get_brightness(self_of(self_in));
    // A negative value is the signal that this display has no brightness control; it never reaches
    // Python as a number.
    if (brightness < 0) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Brightness not adjustable"));
    }
    return qn_obj_new_float(brightness);
}
static qn_obj_t busdisplay_set_brightness(qn_obj_t self_in, qn_obj_t value) {
    qn_float_t brightness = qn_obj_get_float(value);
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // NaN, and the negation makes the condition true. Testing for below 0 or above 1 would let it
    // through.
    if (!(brightness >= 0.0f && brightness <= 1.0f)) {
        qn_raise_ValueError_varg(QN_ERROR_TEXT("%q must be %d-%d"), QN_QSTR_brightness, 0, 1);
    }
    // False means the display has no way to change its brightness, which gives the same error as
    // reading it.
    if (!common_hal_busdisplay_busdisplay_set_brightness(self_of(self_in), brightness)) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Brightness not adjustable"));
    }
    return qn_const_none;
}
static qn_obj_t busdisplay_get_width(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_width(self_of(self_in)));
}
static qn_obj_t busdisplay_get_height(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_height(self_of(self_in)));
}
static qn_obj_t busdisplay_get_rotation(qn_obj_t self_in) {
    return QN_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_rotation(self_of(self_in)));
}
static qn_obj_t busdisplay_set_rotation(qn_obj_t self_in, qn_obj_t value) {
    common_hal_busdisplay_busdisplay_set_rotation(self_of(self_in), (int32_t)qn_obj_get_int(value));
    return qn_const_none;
}
static qn_obj_t busdisplay_get_bus(qn_obj_t self_in) {
    return common_hal_busdisplay_busdisplay_get_bus(self_of(self_in));
}
static qn_obj_t busdisplay_get_root_group(qn_obj_t self_in) {
    return common_hal_busdisplay_busdisplay_get_root_group(self_of(self_in));
}
// None becomes a null group. Any other value goes through displayio_group_native to get the native
// group before the display sees it.
static qn_obj_t busdisplay_set_root_group(qn_obj_t self_in, qn_obj_t value) {
    displayio_group_t *group = value == qn_const_none ? nullptr : displayio_group_native(value);
    // The call refuses a group by returning false, and the assignment then raises ValueError.
    if (!common_hal_busdisplay_busdisplay_set_root_group(self_of(self_in), group)) {
        qn_raise_ValueError(QN_ERROR_TEXT("Group already used"));
    }
    return qn_const_none;
}
// Each macro defines the object with the _obj suffix that the table below refers to. A read-only
// property has no setter.
KV_READ_WRITE_PROPERTY(busdisplay_auto_refresh, busdisplay_get_auto_refresh, busdisplay_set_auto_refresh);
KV_READ_WRITE_PROPERTY(busdisplay_brightness, busdisplay_get_brightness, busdisplay_set_brightness);
KV_READ_ONLY_PROPERTY(busdisplay_width, busdisplay_get_width);
KV_READ_ONLY_PROPERTY(busdisplay_height, busdisplay_get_height);
KV_READ_WRITE_PROPERTY(busdisplay_rotation, busdisplay_get_rotation, busdisplay_set_rotation);
KV_READ_ONLY_PROPERTY(busdisplay_bus, busdisplay_get_bus);
KV_READ_WRITE_PROPERTY(busdisplay_root_group, busdisplay_get_root_group, busdisplay_set_root_group);

// Methods and properties share this one table; the type finds its attributes here by name.
static const qn_rom_map_elem_t busdisplay_locals_table[] = {
    {QN_ROM_QSTR(QN_QSTR_show), QN_ROM_PTR(&busdisplay_show_obj)},
    {QN_ROM_QSTR(QN_QSTR_refresh), QN_ROM_PTR(&busdisplay_refresh_obj)},
    {QN_ROM_QSTR(QN_QSTR_fill_row), QN_ROM_PTR(&busdisplay_fill_row_obj)},
    {QN_ROM_QSTR(QN_QSTR_auto_refresh), QN_ROM_PTR(&busdisplay_auto_refresh_obj)},
    {QN_ROM_QSTR(QN_QSTR_brightness), QN_ROM_PTR(&busdisplay_brightness_obj)},
    {QN_ROM_QSTR(QN_QSTR_width), QN_ROM_PTR(&busdisplay_width_obj)},
    {QN_ROM_QSTR(QN_QSTR_height), QN_ROM_PTR(&busdisplay_height_obj)},
    {QN_ROM_QSTR(QN_QSTR_rotation), QN_ROM_PTR(&busdisplay_rotation_obj)},
    {QN_ROM_QSTR(QN_QSTR_bus), QN_ROM_PTR(&busdisplay_bus_obj)},
    {QN_ROM_QSTR(QN_QSTR_root_group), QN_ROM_PTR(&busdisplay_root_group_obj)},
};
static QN_DEFINE_CONST_DICT(busdisplay_locals, busdisplay_locals_table);

// The special accessors flag goes with the property entries in the table: it makes attribute
// access on an instance run the getter or setter instead of treating the property as a plain
// value.
QN_DEFINE_CONST_OBJ_TYPE(busdisplay_busdisplay_type, QN_QSTR_BusDisplay, QN_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         busdisplay_make_new, locals_dict, &busdisplay_locals);

static const qn_rom_map_elem_t busdisplay_module_globals_table[] = {
    {QN_ROM_QSTR(QN_QSTR___name__), QN_ROM_QSTR(QN_QSTR_busdisplay)},
    {QN_ROM_QSTR(QN_QSTR_BusDisplay), QN_ROM_PTR(&busdisplay_busdisplay_type)},
};
// Registers the module under the name busdisplay, with the type as its one public member.
QN_DEFINE_MODULE(qn_module_busdisplay, busdisplay_module_globals_table);
