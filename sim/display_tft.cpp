// A RAM-window TFT controller on SPI (the common command set of ST77xx/ILI93xx parts): column and row
// address set, memory write into the window, memory access control (row/column exchange and mirroring,
// BGR order), 16-bit colour mode, sleep and display on/off, software and hardware reset. The glass shows
// the RAM area under the panel (the offsets place the glass inside the RAM). It checks the protocol:
// commands before a reset, pixel data outside a memory write, writes past the window, windows outside
// the RAM, unknown commands and colour modes.
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include "sim/display_panel.h"
#include "sim/gpio.h"
#include "sim/spi_bus.h"

namespace {
enum : uint8_t {
    SWRESET = 0x01, SLPIN = 0x10, SLPOUT = 0x11, NORON = 0x13, INVOFF = 0x20, INVON = 0x21, DISPOFF = 0x28,
    DISPON = 0x29, CASET = 0x2A, RASET = 0x2B, RAMWR = 0x2C, MADCTL = 0x36, COLMOD = 0x3A, WRDISBV = 0x51,
};

struct tft_panel : sim_dc_spi_panel {
    uint16_t ram_width, ram_height, col_offset, row_offset;
    uint16_t *ram;  // RGB565
    bool awake = false, on = false, inverted = false;
    uint8_t madctl = 0, colmod = 0x66;
    uint8_t current = 0;  // the command the data bytes belong to
    uint8_t args[4];
    size_t n_args = 0;
    bool in_command = false;  // data bytes belong to `command`
    uint16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // the window, inclusive
    uint32_t cx = 0, cy = 0;  // the write position inside the window
    uint8_t half = 0;  // the first byte of a pixel
    bool have_half = false, past_end = false;

    void reset_state() override {
        was_reset = true;
        awake = on = inverted = false;
        madctl = 0;
        colmod = 0x66;
        in_command = false;
        x1 = y1 = 0;
        x2 = (uint16_t)(ram_width - 1);
        y2 = (uint16_t)(ram_height - 1);
    }

    // The RAM address of window position (c, r) after memory access control.
    bool ram_address(uint32_t c, uint32_t r, uint32_t *index) {
        if (madctl & 0x20) {  // MV: the window's columns run along RAM rows
            uint32_t t = c;
            c = r;
            r = t;
        }
        if (madctl & 0x40) {  // MX
            c = ram_width - 1 - c;
        }
        if (madctl & 0x80) {  // MY
            r = ram_height - 1 - r;
        }
        if (c >= ram_width || r >= ram_height) {
            return false;
        }
        *index = r * ram_width + c;
        return true;
    }

    void command(uint8_t c) override {
        if (!was_reset && c != SWRESET) {
            violation("command 0x%02x before a reset", c);
        }
        current = c;
        n_args = 0;
        in_command = true;
        switch (c) {
            case SWRESET:
                reset_state();
                in_command = false;
                break;
            case SLPIN: awake = false; break;
            case SLPOUT: awake = true; break;
            case DISPOFF: on = false; break;
            case DISPON: on = true; break;
            case INVOFF: inverted = false; break;
            case INVON: inverted = true; break;
            case NORON: break;
            case RAMWR:
                cx = cy = 0;
                have_half = past_end = false;
                if ((colmod & 0x07) != 0x05) {
                    violation("memory write in colour mode 0x%02x (only 16-bit, 0x55, is modelled)", colmod);
                }
                break;
            case CASET: case RASET: case MADCTL: case COLMOD: case WRDISBV: break;
            default:
                violation("unknown command 0x%02x", c);
                break;
        }
    }

    void window_arg(uint8_t byte, bool columns) {
        if (n_args < 4) {
            args[n_args++] = byte;
        }
        if (n_args != 4) {
            return;
        }
        uint16_t start = (uint16_t)(args[0] << 8 | args[1]), end = (uint16_t)(args[2] << 8 | args[3]);
        uint16_t limit = (madctl & 0x20) ? (columns ? ram_height : ram_width) : (columns ? ram_width : ram_height);
        if (start > end || end >= limit) {
            violation("%s window %u-%u outside the RAM (0-%u)", columns ? "column" : "row", start, end, limit - 1);
        }
        if (columns) {
            x1 = start, x2 = end;
        } else {
            y1 = start, y2 = end;
        }
    }

    void pixel_byte(uint8_t byte) {
        if (!have_half) {
            half = byte;
            have_half = true;
            return;
        }
        have_half = false;
        uint32_t width = x2 >= x1 ? x2 - x1 + 1u : 0u;
        uint32_t height = y2 >= y1 ? y2 - y1 + 1u : 0u;
        if (cy >= height) {
            if (!past_end) {
                violation("pixel data past the end of the %ux%u window", width, height);
                past_end = true;
            }
            return;
        }
        uint32_t index;
        if (ram_address(x1 + cx, y1 + cy, &index)) {
            ram[index] = (uint16_t)(half << 8 | byte);
            pixels_written++;
        }
        if (++cx >= width) {
            cx = 0;
            cy++;
        }
    }

    void data(uint8_t byte) override {
        if (!in_command) {
            violation("data byte 0x%02x without a command", byte);
            return;
        }
        switch (current) {
            case CASET: window_arg(byte, true); break;
            case RASET: window_arg(byte, false); break;
            case RAMWR: pixel_byte(byte); break;
            case MADCTL: madctl = byte; break;
            case COLMOD: colmod = byte; break;
            default: break;
        }
    }

    void select(bool active) override {
        if (!active) {
            have_half = false;
        }
    }

    void glass(uint8_t *rgb) override {
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                uint8_t *out = rgb + (y * width + x) * 3;
                uint32_t c = x + col_offset, r = y + row_offset;
                uint16_t v = c < ram_width && r < ram_height ? ram[r * ram_width + c] : 0;
                if (!awake || !on) {
                    out[0] = out[1] = out[2] = 0;
                    continue;
                }
                if (inverted) {
                    v = (uint16_t)~v;
                }
                uint8_t red = (uint8_t)((v >> 11) << 3), green = (uint8_t)(((v >> 5) & 0x3f) << 2),
                        blue = (uint8_t)((v & 0x1f) << 3);
                if (madctl & 0x08) {  // BGR panel order
                    uint8_t t = red;
                    red = blue;
                    blue = t;
                }
                out[0] = red, out[1] = green, out[2] = blue;
            }
        }
    }
};

}  // namespace

sim_display_panel *sim_display_tft_new(const char *name, uint16_t width, uint16_t height, uint16_t ram_width,
                                       uint16_t ram_height, uint16_t col_offset, uint16_t row_offset,
                                       uint8_t sck_line, uint8_t mosi_line, uint8_t cs_controller, uint8_t cs_line,
                                       uint8_t dc_controller, uint8_t dc_line, int reset_controller, int reset_line) {
    tft_panel *p = new tft_panel();
    p->ram_width = ram_width;
    p->ram_height = ram_height;
    p->col_offset = col_offset;
    p->row_offset = row_offset;
    p->ram = (uint16_t *)calloc((size_t)ram_width * ram_height, sizeof(uint16_t));
    p->x2 = (uint16_t)(ram_width - 1);
    p->y2 = (uint16_t)(ram_height - 1);
    p->wire(name, width, height, 62500000, sck_line, mosi_line, cs_controller, cs_line, dc_controller, dc_line,
            reset_controller, reset_line);
    return p;
}
