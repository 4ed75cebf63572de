// busdisplay.BusDisplay: initialisation, rotation, brightness, automatic and manual refresh, and the
// refresh itself (dirty areas clipped, cut into buffer-sized pieces, rendered and sent).
#include "shared-module/busdisplay/BusDisplay.h"
#include <string.h>
#include "platform/display_probe.h"
#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/qnstate.h"
#include "py/runtime.h"
#include "shared-bindings/busdisplay/BusDisplay.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/displayio/terminal_hook.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/delay.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/tick.h"

// A refresh buffer holds at most this many words; wider areas are sent in bands of columns.
#define BUFFER_WORDS_MAX (256)
// Rows are chosen so that a piece fills about this many words.
#define BUFFER_WORDS_NOMINAL (128)

static bool interrupt_pending(void) {
    return qn_state_ctx.thread.qn_pending_exception != QN_OBJ_NULL;
}

// Takes the bus, running background work while it is busy; RuntimeError "display init failed" when a
// Ctrl-C arrives meanwhile.
static void wait_for_transaction(busdisplay_busdisplay_obj_t *self) {
    while (!displayio_display_bus_begin_transaction(&self->bus)) {
        background_callback_run_all();
        if (interrupt_pending()) {
            qn_raise_RuntimeError_varg(QN_ERROR_TEXT("%q init failed"), QN_QSTR_display);
        }
    }
}

bool busdisplay_init_sequence_valid(const uint8_t *sequence, size_t length) {
    size_t i = 0;
    while (i < length) {
        if (length - i < 2) {
            return false;
        }
        uint8_t flags = sequence[i + 1];
        size_t entry = 2 + (flags & 0x7f) + ((flags & 0x80) ? 1 : 0);
        if (entry > length - i) {
            return false;
        }
        i += entry;
    }
    return true;
}

static void send_init_sequence(busdisplay_busdisplay_obj_t *self, const uint8_t *sequence, size_t length) {
    for (size_t i = 0; i < length;) {
        uint8_t command = sequence[i];
        uint8_t flags = sequence[i + 1];
        uint8_t n = flags & 0x7f;
        bool has_delay = (flags & 0x80) != 0;
        const uint8_t *data = sequence + i + 2;
        wait_for_transaction(self);
        if (self->bus.data_as_commands) {
            uint8_t packet[1 + 127];
            packet[0] = command;
            memcpy(packet + 1, data, n);
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, packet, n + 1u);
        } else {
            self->bus.send(self->bus.bus, DISPLAY_COMMAND,
                           n > 0 ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED, &command, 1);
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, data, n);
        }
        displayio_display_bus_end_transaction(&self->bus);
        uint32_t delay_ms = 10;
        if (has_delay) {
            delay_ms = data[n];
            if (delay_ms == 255) {
                delay_ms = 500;
            }
        }
        qn_hal_delay_ms(delay_ms);
        i += 2u + n + (has_delay ? 1u : 0u);
    }
}

// The terminal's group on the display, unless it is shown elsewhere (or there is none yet).
static void show_terminal(busdisplay_busdisplay_obj_t *self) {
    displayio_group_t *terminal = displayio_terminal_root_group();
    if (terminal != nullptr && !terminal->in_group) {
        displayio_display_core_set_root_group(&self->core, terminal, self);
    }
}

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
                                                bool SH1107_addressing) {
    self->auto_refresh = false;
    self->backlight_inout = nullptr;
    displayio_display_core_construct(&self->core, width, height, rotation, color_depth, grayscale,
                                     pixels_in_byte_share_row, bytes_per_cell, reverse_pixels_in_byte,
                                     reverse_bytes_in_word);
    uint16_t ram = single_byte_bounds ? 255 : 256;
    displayio_display_bus_construct(&self->bus, bus, ram, ram, colstart, rowstart, set_column_command,
                                    set_row_command, DISPLAYIO_NO_COMMAND, DISPLAYIO_NO_COMMAND, data_as_commands,
                                    false, SH1107_addressing && color_depth == 1, false);
    self->native_frames_per_second = native_frames_per_second;
    self->native_ms_per_frame = native_frames_per_second == 0 ? 0 : (uint16_t)(1000 / native_frames_per_second);
    self->write_ram_command = write_ram_command;
    self->brightness_command = brightness_command;
    self->first_manual_refresh = !auto_refresh;
    self->backlight_on_high = backlight_on_high;
    self->last_refresh_call = 0;
    self->current_brightness = -1.0f;
    send_init_sequence(self, init_sequence, init_sequence_len);
    if (backlight_pin != nullptr) {
        digitalio_digitalinout_obj_t *line =
            (digitalio_digitalinout_obj_t *)port_malloc(common_hal_digitalio_digitalinout_size(), false);
        if (line != nullptr) {
            memset(line, 0, common_hal_digitalio_digitalinout_size());
            ((qn_obj_base_t *)line)->type = &digitalio_digitalinout_type;
            if (common_hal_digitalio_digitalinout_construct(line, backlight_pin) == DIGITALINOUT_OK) {
                common_hal_digitalio_digitalinout_switch_to_output(line, true, DRIVE_MODE_PUSH_PULL);
                self->backlight_inout = line;
            } else {
                port_free(line);
            }
        }
    }
    common_hal_busdisplay_busdisplay_set_brightness(self, brightness);
    show_terminal(self);
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, auto_refresh);
}

uint16_t common_hal_busdisplay_busdisplay_get_width(busdisplay_busdisplay_obj_t *self) { return self->core.width; }
uint16_t common_hal_busdisplay_busdisplay_get_height(busdisplay_busdisplay_obj_t *self) { return self->core.height; }
uint16_t common_hal_busdisplay_busdisplay_get_rotation(busdisplay_busdisplay_obj_t *self) {
    return self->core.rotation;
}

void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int32_t rotation) {
    // Whether the axes are exchanged, on the values as given (before reduction).
    bool was_transposed = self->core.transform.transpose_xy;
    int32_t r = rotation % 360;
    if (r < 0) {
        r += 360;
    }
    bool transposed = r != 0 && r != 180;
    if (was_transposed != transposed) {
        uint16_t t = self->core.width;
        self->core.width = self->core.height;
        self->core.height = t;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    if (self == &displays[0].display) {
        displayio_terminal_start(self->core.width, self->core.height);  // the terminal follows the new size
    }
    if (self->core.current_group != nullptr) {
        displayio_group_update_transform(self->core.current_group, &self->core.transform, self);
    }
}

qn_obj_t common_hal_busdisplay_busdisplay_get_bus(busdisplay_busdisplay_obj_t *self) { return self->bus.bus; }

qn_obj_t common_hal_busdisplay_busdisplay_get_root_group(busdisplay_busdisplay_obj_t *self) {
    return self->core.current_group == nullptr ? qn_const_none : QN_OBJ_FROM_PTR(self->core.current_group);
}

bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, displayio_group_t *group) {
    return displayio_display_core_set_root_group(&self->core, group, self);
}

bool common_hal_busdisplay_busdisplay_get_auto_refresh(busdisplay_busdisplay_obj_t *self) {
    return self->auto_refresh;
}

void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh) {
    self->first_manual_refresh = !auto_refresh;
    if (auto_refresh != self->auto_refresh) {
        if (auto_refresh) {
            supervisor_enable_tick();
        } else {
            supervisor_disable_tick();
        }
    }
    self->auto_refresh = auto_refresh;
}

qn_float_t common_hal_busdisplay_busdisplay_get_brightness(busdisplay_busdisplay_obj_t *self) {
    return self->current_brightness;
}

bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, qn_float_t brightness) {
    qn_float_t level = self->backlight_on_high ? brightness : 1.0f - brightness;
    if (self->backlight_inout != nullptr) {
        common_hal_digitalio_digitalinout_set_value(self->backlight_inout, level > 0.99f);
    } else {
        if (self->brightness_command == DISPLAYIO_NO_COMMAND) {
            return false;
        }
        if (!displayio_display_bus_begin_transaction(&self->bus)) {
            return false;
        }
        uint8_t packet[2] = {(uint8_t)self->brightness_command, (uint8_t)(level * 255)};
        if (self->bus.data_as_commands) {
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, packet, 2);
        } else {
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, packet, 1);
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, packet + 1, 1);
        }
        displayio_display_bus_end_transaction(&self->bus);
    }
    self->current_brightness = brightness;
    return true;
}

// Pieces of whole rows (and, for very wide areas, bands of columns) that fit the buffer.
typedef struct {
    uint32_t band_width;  // columns per band
    uint32_t rows;        // rows per piece
} pieces_t;

static pieces_t plan_pieces(const _displayio_colorspace_t *cs, bool sh1107, const displayio_area_t *clipped) {
    uint32_t ppw = 32 / cs->depth;  // pixels per word (depth 24: one per word)
    if (ppw == 0) {
        ppw = 1;
    }
    uint32_t min_rows = 1;
    uint32_t column_step = 1;
    if (cs->depth < 8) {
        uint32_t p = (8 / cs->depth) * (cs->bytes_per_cell > 0 ? cs->bytes_per_cell : 1);
        if (cs->pixels_in_byte_share_row) {
            column_step = p;
        } else {
            min_rows = 8 / cs->depth;
        }
    }
    if (sh1107) {
        min_rows = 8;
    }
    uint32_t width = displayio_area_width(clipped);
    uint32_t band = BUFFER_WORDS_MAX * ppw / min_rows;
    if (cs->depth == 24) {
        band = BUFFER_WORDS_MAX * 4 / 3 / min_rows;  // three bytes a pixel
    }
    band = band / column_step * column_step;
    if (band > width) {
        band = width;
    }
    pieces_t plan = {band, min_rows};
    if (sh1107) {
        return plan;
    }
    uint32_t nominal_pixels = cs->depth == 24 ? BUFFER_WORDS_NOMINAL * 4 / 3 : BUFFER_WORDS_NOMINAL * ppw;
    uint32_t rows = nominal_pixels / band;
    if (rows < min_rows) {
        rows = min_rows;
    }
    rows = rows / min_rows * min_rows;
    plan.rows = rows;
    return plan;
}

static uint32_t piece_bytes(const _displayio_colorspace_t *cs, const displayio_area_t *piece) {
    uint32_t size = displayio_area_size(piece);
    return cs->depth >= 8 ? size * (cs->depth / 8) : size / (8 / cs->depth);
}

// Sends one area; false when a transaction could not begin (the rest of the area is abandoned).
static bool refresh_area(busdisplay_busdisplay_obj_t *self, const displayio_area_t *area) {
    displayio_area_t clipped;
    if (!displayio_display_core_clip_area(&self->core, area, &clipped)) {
        return true;
    }
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    pieces_t plan = plan_pieces(cs, self->bus.SH1107_addressing, &clipped);
    uint32_t buffer[BUFFER_WORDS_MAX];
    uint32_t mask[BUFFER_WORDS_MAX * 32 / 32 + 1];
    for (int32_t x = clipped.x1; x < clipped.x2; x += (int32_t)plan.band_width) {
        for (int32_t y = clipped.y1; y < clipped.y2; y += (int32_t)plan.rows) {
            displayio_area_t piece;
            piece.x1 = (int16_t)x;
            piece.x2 = (int16_t)(x + (int32_t)plan.band_width < clipped.x2 ? x + (int32_t)plan.band_width : clipped.x2);
            piece.y1 = (int16_t)y;
            piece.y2 = (int16_t)(y + (int32_t)plan.rows < clipped.y2 ? y + (int32_t)plan.rows : clipped.y2);
            piece.next = nullptr;
            uint32_t bytes = piece_bytes(cs, &piece);
            uint32_t pixels = displayio_area_size(&piece);
            memset(buffer, 0, (bytes + 3) / 4 * 4);
            memset(mask, 0, (pixels / 32 + 1) * sizeof(uint32_t));
            displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
            displayio_display_bus_set_region_to_update(&self->bus, &self->core, &piece);
            if (!displayio_display_bus_begin_transaction(&self->bus)) {
                return false;
            }
            if (!self->bus.data_as_commands) {
                self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE,
                               &self->write_ram_command, 1);
            }
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, (const uint8_t *)buffer, bytes);
            displayio_display_bus_end_transaction(&self->bus);
            background_callback_run_all();
        }
    }
    if (self->bus.flush != nullptr) {
        self->bus.flush(self->bus.bus);
    }
    return true;
}

static void refresh_display(busdisplay_busdisplay_obj_t *self) {
    if (!displayio_display_bus_is_free(&self->bus) || !displayio_display_core_start_refresh(&self->core)) {
        return;
    }
    // An exception from the bus (a Ctrl-C during a transfer) must not leave the refresh marked running.
    nlr_buf_t nlr;
    bool sent = false;
    if (nlr_push(&nlr) == 0) {
        for (displayio_area_t *area = displayio_display_core_get_refresh_areas(&self->core); area != nullptr;
             area = area->next) {
            refresh_area(self, area);
            sent = true;
        }
        nlr_pop();
    } else {
        self->core.refresh_in_progress = false;
        nlr_jump(nlr.ret_val);
    }
    displayio_display_core_finish_refresh(&self->core);
    if (sent) {
        display_probe_refresh_completed();
    }
}

bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame) {
    uint64_t now = supervisor_ticks_ms64();
    uint32_t since_real = (uint32_t)(now - self->core.last_refresh);
    bool manual = !self->auto_refresh && !self->first_manual_refresh;
    // A minimum rate is checked also without a target: a program that asks for one wants to know.
    if (manual && since_real > maximum_ms_per_real_frame) {
        qn_raise_RuntimeError(QN_ERROR_TEXT("Below minimum frame rate"));
    }
    if (!manual || target_ms_per_frame == 0xffffffff) {
        self->first_manual_refresh = false;
        refresh_display(self);
        return true;
    }
    uint32_t since_call = (uint32_t)(now - self->last_refresh_call);
    self->last_refresh_call = now;
    if (since_call > target_ms_per_frame) {
        return false;
    }
    uint32_t wait = target_ms_per_frame - (since_real % target_ms_per_frame);
    while ((uint32_t)(supervisor_ticks_ms64() - self->last_refresh_call) < wait) {
        background_callback_run_all();
        if (interrupt_pending()) {
            return false;
        }
    }
    refresh_display(self);
    return true;
}

void common_hal_busdisplay_busdisplay_fill_row(busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer) {
    displayio_area_t row = {0, (int16_t)y, (int16_t)self->core.width, (int16_t)(y + 1), nullptr};
    size_t mask_words = self->core.width / 32 + 1;
    uint32_t *mask = m_new0(uint32_t, mask_words);
    displayio_display_core_fill_area(&self->core, &row, mask, buffer);
    m_free(mask);
}

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self) {
    if (!self->auto_refresh || interrupt_pending() || autoreload_pending()) {
        return;
    }
    if (supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        refresh_display(self);
    }
}

void release_busdisplay(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, false);
    displayio_display_core_set_root_group(&self->core, nullptr, self);
    if (self->backlight_inout != nullptr) {
        common_hal_digitalio_digitalinout_deinit(self->backlight_inout);
        port_free(self->backlight_inout);
        self->backlight_inout = nullptr;
    }
}

void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, true);
    // The program's groups go with its heap: the terminal's group (restarted for this size) takes the display.
    displayio_display_core_set_root_group(&self->core, nullptr, self);
    displayio_terminal_start(self->core.width, self->core.height);
    show_terminal(self);
}

void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
}
