// The panel list, violation logging and what a completed refresh shows (display_panel.h).
#include "sim/display_panel.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "sim/display_window.h"
#include "sim/gpio.h"

namespace {
// Keeps the panels in the order they were added and, when a refresh completes, writes a picture of
// the first one and asks the window to redraw. SPI bytes arrive through exchange(), which passes
// each to the model's command() or data() under the panel's lock; the same lock is held while
// glass() is copied for the PNG. The frame number and the last frame's pixel count are kept here
// and move on only while a PNG path is set.
constexpr size_t MAX_PANELS = 4;
sim_display_panel *panels[MAX_PANELS];
size_t n_panels;
const char *png_path;
unsigned frames;
uint64_t pixels_at_last_frame;
}  // namespace

void sim_display_panel::violation(const char *fmt, ...) {
    // The 20th violation is still printed, with the note that the rest are silent; from the 21st
    // on only the count grows.
    if (++violations > 20) {
        return;
    }
    char text[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    fprintf(stderr, "korvane-sim: %s: %s%s\n", name, text, violations == 20 ? " (further violations not shown)" : "");
}

uint8_t sim_dc_spi_panel::exchange(uint8_t mosi) {
    pthread_mutex_lock(&lock);
    // The line is sampled for each byte, so the firmware has to set it before sending. Lock order
    // is the panel's lock first, then the GPIO lock inside sim_gpio_read().
    if (sim_gpio_read(dc_controller, dc_line)) {
        data(mosi);
    } else {
        command(mosi);
    }
    pthread_mutex_unlock(&lock);
    return 0xff;
}

// Runs with the GPIO lock held, so a model's reset_state() must not call sim_gpio_read() or
// anything else that takes that lock.
static void reset_line_changed(void *ctx, unsigned, unsigned, bool level) {
    sim_dc_spi_panel *p = (sim_dc_spi_panel *)ctx;
    if (level) {  // the end of a reset pulse
        p->reset_state();
    } else {
        p->was_reset = false;
    }
}

void sim_dc_spi_panel::wire(const char *panel_name, uint16_t glass_width, uint16_t glass_height, uint32_t max_clock_hz,
                            uint8_t sck, uint8_t mosi, uint8_t cs_ctl, uint8_t cs, uint8_t dc_ctl, uint8_t dc,
                            int reset_ctl, int reset) {
    // Both base classes have a name. The bus's one is set from the panel's copy, so the caller's
    // string need not outlive this call.
    snprintf(sim_display_panel::name, sizeof sim_display_panel::name, "%s", panel_name);
    sim_spi_target::name = sim_display_panel::name;
    width = glass_width;
    height = glass_height;
    sck_line = sck;
    mosi_line = mosi;
    miso_line = 0xff;
    cs_controller = cs_ctl;
    cs_line = cs;
    mode = 0;
    max_hz = max_clock_hz;
    dc_controller = dc_ctl;
    dc_line = dc;
    // Observing a line does not report its present level, so a panel with a reset line waits for
    // the next rise before it counts as reset.
    if (reset_ctl >= 0) {
        sim_gpio_observe((unsigned)reset_ctl, (unsigned)reset, reset_line_changed, this);
    } else {
        reset_state();
    }
    sim_spi_attach(this);
}

void sim_display_add(sim_display_panel *panel) {
    if (n_panels < MAX_PANELS) {
        panels[n_panels++] = panel;
    }
}

sim_display_panel *sim_display_first(void) {
    return n_panels > 0 ? panels[0] : nullptr;
}

void sim_display_set_png_path(const char *path) {
    png_path = path;
}

bool sim_display_open_window(void) {
    sim_display_panel *panel = sim_display_first();
    if (panel == nullptr) {
        fprintf(stderr, "korvane-sim: --display-window: the world file wires no [[display]]\n");
        return false;
    }
    return sim_display_window_start(panel);
}

void sim_display_refresh_completed(void) {
    sim_display_panel *panel = sim_display_first();
    if (panel == nullptr) {
        return;
    }
    if (png_path != nullptr) {
        // A path with a %d takes the frame's number, so that every refresh keeps its picture.
        char path[512];
        frames++;
        // Only the first %d is replaced: for frame 7, "out%d.png" becomes "out007.png". The path
        // itself is not used as a format string.
        const char *number = strstr(png_path, "%d");
        if (number != nullptr) {
            snprintf(path, sizeof path, "%.*s%03u%s", (int)(number - png_path), png_path, frames, number + 2);
        } else {
            snprintf(path, sizeof path, "%s", png_path);
        }
        fprintf(stderr, "korvane-sim: %s: frame %u, %llu pixels written, %u violations\n", panel->name, frames,
                (unsigned long long)(panel->pixels_written - pixels_at_last_frame), panel->violations);
        pixels_at_last_frame = panel->pixels_written;
        size_t size = (size_t)panel->width * panel->height * 3;
        uint8_t *rgb = (uint8_t *)malloc(size);
        if (rgb != nullptr) {
            // The lock covers only the copy, so SPI traffic does not wait for the PNG to be
            // encoded.
            pthread_mutex_lock(&panel->lock);
            panel->glass(rgb);
            pthread_mutex_unlock(&panel->lock);
            sim_display_write_png(path, rgb, panel->width, panel->height);
            free(rgb);
        }
    }
    sim_display_window_redraw();
}
