// The simulated display panels: what every model keeps (its glass, what a person would see, in RGB888;
// the count of pixels written; the protocol violations it saw), the list of panels the world wired, and
// what happens when the firmware completes a refresh (a PNG of the glass, the live window).
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include "sim/spi_bus.h"

struct sim_display_panel {
    char name[32];
    uint16_t width;  // of the glass
    uint16_t height;
    uint64_t pixels_written;
    unsigned violations;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    virtual ~sim_display_panel() = default;
    // The glass into rgb (width x height, RGB888, row-major), under the panel's lock.
    virtual void glass(uint8_t *rgb) = 0;
    // Logs a protocol violation on stderr ("korvane-sim: NAME: text"); after the first 20, only counts.
    void violation(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

// A panel on SPI with a data/command line (high: data) and an optional reset line, whose end of a low pulse
// resets it; without one it starts reset. Bytes arrive at command() or data() under the panel's lock.
struct sim_dc_spi_panel : sim_display_panel, sim_spi_target {
    uint8_t dc_controller = 0, dc_line = 0;
    bool was_reset = false;
    virtual void command(uint8_t byte) = 0;
    virtual void data(uint8_t byte) = 0;
    virtual void reset_state() = 0;  // sets was_reset
    uint8_t exchange(uint8_t mosi) override;
    void select(bool) override {}
    // Names the panel and wires it to the bus and its lines (reset_controller < 0: no reset line).
    void wire(const char *panel_name, uint16_t glass_width, uint16_t glass_height, uint32_t max_clock_hz,
              uint8_t sck, uint8_t mosi, uint8_t cs_ctl, uint8_t cs, uint8_t dc_ctl, uint8_t dc, int reset_ctl,
              int reset);
};

// Panels by model name, wired by the world file.
sim_display_panel *sim_display_tft_new(const char *name, uint16_t width, uint16_t height, uint16_t ram_width,
                                       uint16_t ram_height, uint16_t col_offset, uint16_t row_offset,
                                       uint8_t sck_line, uint8_t mosi_line, uint8_t cs_controller, uint8_t cs_line,
                                       uint8_t dc_controller, uint8_t dc_line, int reset_controller, int reset_line);
sim_display_panel *sim_display_gray_oled_new(const char *name, uint8_t sck_line, uint8_t mosi_line,
                                             uint8_t cs_controller, uint8_t cs_line, uint8_t dc_controller,
                                             uint8_t dc_line, int reset_controller, int reset_line);
sim_display_panel *sim_display_mono_oled_new(const char *name, uint8_t address, uint8_t sda_line, uint8_t scl_line);

// The first panel added is the one the PNG and the window show.
void sim_display_add(sim_display_panel *panel);
sim_display_panel *sim_display_first(void);
// Where to write the PNG after every completed refresh (null: nowhere; a %d in it numbers the frames from 1,
// each also reported on stderr with the pixels written since the last), and whether to show the window.
void sim_display_set_png_path(const char *path);
bool sim_display_open_window(void);
// A refresh has completed: the PNG is rewritten and the window redrawn.
void sim_display_refresh_completed(void);
// Writes rgb (width x height RGB888) as a PNG; false after saying why on stderr.
bool sim_display_write_png(const char *path, const uint8_t *rgb, unsigned width, unsigned height);
