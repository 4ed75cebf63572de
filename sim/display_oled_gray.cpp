// A 128x128 grayscale OLED controller on SPI (16 levels, two pixels a byte, the first in the low nibble;
// the command set of SSD1327-class parts): column window in pairs of pixels (0x15), row window (0x75),
// memory write (0x5C), contrast, display on/off, and the set-up commands with their argument counts. It
// checks commands before a reset, data outside a memory write, writes past the window and unknown commands.
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include "sim/display_panel.h"
#include "sim/gpio.h"
#include "sim/spi_bus.h"

namespace {
constexpr uint16_t SIZE = 128;

// Arguments each set-up command takes (-1: unknown). Window and write commands are handled apart.
int argument_count(uint8_t c) {
    switch (c) {
        case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAE: case 0xAF: case 0xB9: case 0xE3: return 0;
        case 0x81: case 0xA0: case 0xA1: case 0xA2: case 0xA8: case 0xAB: case 0xB1: case 0xB3: case 0xB6:
        case 0xBC: case 0xBE: case 0xD5: case 0xFD: case 0xBA: return 1;
        case 0x15: case 0x75: return 2;
        case 0x5C: return 0;
        default: return -1;
    }
}

struct gray_oled : sim_dc_spi_panel {
    uint8_t ram[SIZE * SIZE];  // one level (0-15) per pixel
    bool on = false, writing = false, past_end = false;
    uint8_t current = 0;  // the command the data bytes belong to
    uint8_t args[2];
    size_t n_args = 0;
    bool in_command = false;
    uint8_t x1 = 0, x2 = SIZE / 2 - 1, y1 = 0, y2 = SIZE - 1;  // columns in pairs of pixels
    uint32_t cx = 0, cy = 0;

    void reset_state() override {
        was_reset = true;
        on = writing = false;
        in_command = false;
        x1 = 0, x2 = SIZE / 2 - 1, y1 = 0, y2 = SIZE - 1;
    }

    void command(uint8_t c) override {
        if (!was_reset) {
            violation("command 0x%02x before a reset", c);
        }
        current = c;
        n_args = 0;
        writing = false;
        in_command = argument_count(c) != 0 || c == 0x5C;
        if (c == 0xAE) {
            on = false;
        } else if (c == 0xAF) {
            on = true;
        } else if (c == 0x5C) {
            writing = true;
            cx = cy = 0;
            past_end = false;
        } else if (argument_count(c) < 0) {
            violation("unknown command 0x%02x", c);
            in_command = false;
        }
    }

    void data(uint8_t byte) override {
        if (!in_command) {
            violation("data byte 0x%02x without a command", byte);
            return;
        }
        if (!writing) {
            if (n_args < 2) {
                args[n_args++] = byte;
            }
            if ((current == 0x15 || current == 0x75) && n_args == 2) {
                uint8_t limit = current == 0x15 ? SIZE / 2 : SIZE;
                if (args[0] > args[1] || args[1] >= limit) {
                    violation("%s window %u-%u outside the RAM (0-%u)", current == 0x15 ? "column" : "row", args[0],
                              args[1], limit - 1);
                }
                if (current == 0x15) {
                    x1 = args[0], x2 = args[1];
                } else {
                    y1 = args[0], y2 = args[1];
                }
            }
            return;
        }
        uint32_t width = x2 >= x1 ? x2 - x1 + 1u : 0u, height = y2 >= y1 ? y2 - y1 + 1u : 0u;
        if (cy >= height) {
            if (!past_end) {
                violation("pixel data past the end of the window");
                past_end = true;
            }
            return;
        }
        uint32_t column = (x1 + cx) * 2, row = y1 + cy;
        if (column + 1 < SIZE && row < SIZE) {
            ram[row * SIZE + column] = byte & 0x0f;
            ram[row * SIZE + column + 1] = byte >> 4;
            pixels_written += 2;
        }
        if (++cx >= width) {
            cx = 0;
            cy++;
        }
    }

    void glass(uint8_t *rgb) override {
        for (uint32_t i = 0; i < (uint32_t)SIZE * SIZE; i++) {
            uint8_t level = on ? (uint8_t)(ram[i] * 17) : 0;
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = level;
        }
    }
};

}  // namespace

sim_display_panel *sim_display_gray_oled_new(const char *name, uint8_t sck_line, uint8_t mosi_line,
                                             uint8_t cs_controller, uint8_t cs_line, uint8_t dc_controller,
                                             uint8_t dc_line, int reset_controller, int reset_line) {
    gray_oled *p = new gray_oled();
    memset(p->ram, 0, sizeof p->ram);
    p->wire(name, SIZE, SIZE, 10000000, sck_line, mosi_line, cs_controller, cs_line, dc_controller, dc_line,
            reset_controller, reset_line);
    return p;
}
