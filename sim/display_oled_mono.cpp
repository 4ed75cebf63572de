// A 128x64 monochrome OLED controller on I2C (SSD1306-class): control bytes 0x80/0x00 (commands) and
// 0x40/0xC0 (data), page addressing (one byte is eight pixels of a column, the top one in bit 0) with the
// column and page windows of horizontal mode (0x21, 0x22) and the page-mode commands, contrast, inverse
// and display on/off. It checks data past the window, windows outside the RAM and unknown commands.
#include <stdio.h>
#include <string.h>
#include "sim/display_panel.h"
#include "sim/i2c_bus.h"

namespace {
constexpr uint16_t WIDTH = 128, PAGES = 8;

int argument_count(uint8_t c) {
    if ((c >= 0x40 && c <= 0x7f) || (c >= 0xb0 && c <= 0xb7) || c <= 0x1f) {
        return 0;  // start line, page start, column start nibbles
    }
    switch (c) {
        case 0xA0: case 0xA1: case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAE: case 0xAF: case 0xC0:
        case 0xC8: case 0x2E: case 0x2F: case 0xE3: return 0;
        case 0x20: case 0x81: case 0x8D: case 0xA8: case 0xD3: case 0xD5: case 0xD9: case 0xDA: case 0xDB: return 1;
        case 0x21: case 0x22: return 2;
        default: return -1;
    }
}

struct mono_oled : sim_display_panel, sim_i2c_target {
    uint8_t ram[PAGES * WIDTH];
    bool on = false, inverse = false;
    uint8_t mode = 2;  // memory addressing: 0 horizontal, 2 page
    uint8_t col1 = 0, col2 = WIDTH - 1, page1 = 0, page2 = PAGES - 1;
    uint8_t col = 0, page = 0;
    bool past_end = false;
    // Message state: expecting a control byte, or a stream of commands or data.
    enum { CONTROL, ONE_COMMAND, COMMANDS, ONE_DATA, DATA } state = CONTROL;
    uint8_t command = 0, args[2];
    int wanted = 0;
    size_t n_args = 0;

    void command_byte(uint8_t c) {
        if (wanted > 0) {
            args[n_args++] = c;
            if (--wanted == 0) {
                finish_command();
            }
            return;
        }
        command = c;
        n_args = 0;
        wanted = argument_count(c);
        if (wanted < 0) {
            violation("unknown command 0x%02x", c);
            wanted = 0;
            return;
        }
        if (wanted == 0) {
            finish_command();
        }
    }

    void finish_command() {
        uint8_t c = command;
        if (c == 0xAE || c == 0xAF) {
            on = c == 0xAF;
        } else if (c == 0xA6 || c == 0xA7) {
            inverse = c == 0xA7;
        } else if (c == 0x20) {
            mode = args[0] & 3;
        } else if (c == 0x21 || c == 0x22) {
            uint8_t limit = c == 0x21 ? WIDTH : PAGES;
            if (args[0] > args[1] || args[1] >= limit) {
                violation("%s window %u-%u outside the RAM (0-%u)", c == 0x21 ? "column" : "page", args[0], args[1],
                          limit - 1);
                return;
            }
            if (c == 0x21) {
                col1 = args[0], col2 = args[1], col = col1;
            } else {
                page1 = args[0], page2 = args[1], page = page1;
            }
            past_end = false;
        } else if (c >= 0xb0 && c <= 0xb7) {
            page = c & 7;
        } else if (c <= 0x0f) {
            col = (uint8_t)((col & 0xf0) | c);
        } else if (c <= 0x1f) {
            col = (uint8_t)((col & 0x0f) | (c & 0x0f) << 4);
        }
    }

    void data_byte(uint8_t b) {
        if (mode == 2) {  // page mode: along one page, no wrap
            if (col < WIDTH) {
                ram[page * WIDTH + col++] = b;
                pixels_written += 8;
            } else if (!past_end) {
                violation("data past the end of page %u", page);
                past_end = true;
            }
            return;
        }
        if (past_end) {
            violation("data past the end of the window: it wraps to the window's start");
            past_end = false;
        }
        ram[page * WIDTH + col] = b;
        pixels_written += 8;
        if (++col > col2) {
            col = col1;
            if (++page > page2) {
                page = page1;
                past_end = true;  // a further byte overwrites what this window just got
            }
        }
    }

    bool start(bool read) override {
        state = CONTROL;
        return true;  // reads give the status byte: 0 (ready, display on or off is not reported)
    }

    bool write(uint8_t byte) override {
        pthread_mutex_lock(&lock);
        switch (state) {
            case CONTROL:
                if ((byte & 0x3f) != 0) {
                    violation("control byte 0x%02x has low bits set", byte);
                }
                state = (byte & 0x40) ? ((byte & 0x80) ? ONE_DATA : DATA) : ((byte & 0x80) ? ONE_COMMAND : COMMANDS);
                break;
            case ONE_COMMAND:
                command_byte(byte);
                state = CONTROL;
                break;
            case COMMANDS:
                command_byte(byte);
                break;
            case ONE_DATA:
                data_byte(byte);
                state = CONTROL;
                break;
            case DATA:
                data_byte(byte);
                break;
        }
        pthread_mutex_unlock(&lock);
        return true;
    }

    uint8_t read(bool) override { return 0; }
    void stop() override { state = CONTROL; }

    void glass(uint8_t *rgb) override {
        for (uint32_t y = 0; y < PAGES * 8u; y++) {
            for (uint32_t x = 0; x < WIDTH; x++) {
                bool lit = ((ram[(y / 8) * WIDTH + x] >> (y % 8)) & 1) != inverse;
                uint8_t v = on && lit ? 0xff : 0;
                uint8_t *out = rgb + (y * WIDTH + x) * 3;
                out[0] = out[1] = out[2] = v;
            }
        }
    }
};
}  // namespace

sim_display_panel *sim_display_mono_oled_new(const char *name, uint8_t address, uint8_t sda_line, uint8_t scl_line) {
    mono_oled *p = new mono_oled();
    memset(p->ram, 0, sizeof p->ram);
    snprintf(p->sim_display_panel::name, sizeof p->sim_display_panel::name, "%s", name);
    p->sim_i2c_target::name = p->sim_display_panel::name;
    p->width = WIDTH;
    p->height = PAGES * 8;
    p->address = address;
    p->sda_line = sda_line;
    p->scl_line = scl_line;
    sim_i2c_attach(p);
    return p;
}
