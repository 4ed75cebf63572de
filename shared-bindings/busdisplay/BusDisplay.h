// busdisplay.BusDisplay: a display controller with a RAM window on a FourWire or I2CDisplayBus.
#pragma once
#include "py/obj.h"
#include "shared-module/busdisplay/BusDisplay.h"

// Declares the Python type and the functions that operate on the native display object, which the
// Python binding calls after checking its arguments. Construction comes first, on storage the
// caller provides; the other functions then work on that object. Some report failure through their
// return value, and the binding turns that into an exception.
extern const qn_obj_type_t busdisplay_busdisplay_type;

// The caller owns self and must release its slot if this raises. The init sequence is a pointer
// with a length, and the backlight pin may be null. The binding checks ranges first, for example 1
// to 4 bytes per cell.
void common_hal_busdisplay_busdisplay_construct(busdisplay_busdisplay_obj_t *self, qn_obj_t bus, uint16_t width,
                                                uint16_t height, int16_t colstart, int16_t rowstart,
                                                int32_t rotation, uint16_t color_depth, bool grayscale,
                                                bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                                bool reverse_pixels_in_byte, bool reverse_bytes_in_word,
                                                uint16_t set_column_command, uint16_t set_row_command,
                                                uint8_t write_ram_command, const uint8_t *init_sequence,
                                                size_t init_sequence_len, const mcu_pin_obj_t *backlight_pin,
                                                uint16_t brightness_command, qn_float_t brightness,
                                                bool single_byte_bounds, bool data_as_commands, bool auto_refresh,
                                                uint16_t native_frames_per_second, bool backlight_on_high,
                                                bool SH1107_addressing);
uint16_t common_hal_busdisplay_busdisplay_get_width(busdisplay_busdisplay_obj_t *self);
uint16_t common_hal_busdisplay_busdisplay_get_height(busdisplay_busdisplay_obj_t *self);
uint16_t common_hal_busdisplay_busdisplay_get_rotation(busdisplay_busdisplay_obj_t *self);
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int32_t rotation);
qn_obj_t common_hal_busdisplay_busdisplay_get_bus(busdisplay_busdisplay_obj_t *self);
qn_obj_t common_hal_busdisplay_busdisplay_get_root_group(busdisplay_busdisplay_obj_t *self);
// A null group stands for None. False means the group is already in use.
bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, displayio_group_t *group);
bool common_hal_busdisplay_busdisplay_get_auto_refresh(busdisplay_busdisplay_obj_t *self);
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh);
// A negative result means the brightness can't be adjusted.
qn_float_t common_hal_busdisplay_busdisplay_get_brightness(busdisplay_busdisplay_obj_t *self);
// Returns false when it can't be adjusted; the binding passes values from 0 to 1.
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, qn_float_t brightness);
// target_ms_per_frame 0xffffffff: no target (refresh now).
bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame);
// The buffer must hold the row rounded up to whole 32-bit words, at 16 bits per pixel.
void common_hal_busdisplay_busdisplay_fill_row(busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer);
