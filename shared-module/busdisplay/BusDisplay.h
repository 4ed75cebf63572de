// busdisplay.BusDisplay's state: a controller with a RAM window (the common TFT/OLED command set) on a
// FourWire or I2CDisplayBus, its backlight and brightness, and the frame-rate bookkeeping.
#pragma once
#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/display_bus.h"
#include "shared-module/displayio/display_core.h"

typedef struct {
    qn_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t *backlight_inout;  // on the outer heap; null without a backlight line
    uint64_t last_refresh_call;
    qn_float_t current_brightness;
    uint16_t brightness_command;
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint8_t write_ram_command;
    bool auto_refresh;
    bool first_manual_refresh;
    bool backlight_on_high;
} busdisplay_busdisplay_obj_t;

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self);
// Releases the display (auto refresh off, root group let go, backlight line freed).
void release_busdisplay(busdisplay_busdisplay_obj_t *self);
// At the end of a run: auto refresh on again, no root group from the finished program.
void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self);
// Checks an initialisation sequence: entries of command, flags (bit 7: a delay byte follows; bits 0-6:
// data bytes), data and delay, none running past the end. False when one does.
bool busdisplay_init_sequence_valid(const uint8_t *sequence, size_t length);
