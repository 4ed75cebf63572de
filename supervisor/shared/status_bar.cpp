// The status bar in terminal-title escapes (ESC ] 0 ; ... ESC \), its suspension and scheduling on the
// background queue, and the settings behind supervisor.status_bar. Relies on the console (serial.h).
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/serial_channels.h"

// Draws the status bar as one terminal title whose fields are written by other modules between the
// start and end sequences. Requests queue a background callback, which redraws when a forced flag
// is set or the workflow status changed. Suspension blocks both drawing and clearing but keeps the
// forced flag, so the redraw happens after resume. Which channels get the bar is decided by
// switching console and display output off around the writes and putting both back afterwards.
static const char firmware_version[] = "11.0.0-alpha.1";
static const char title_start[] = "\x1b]0;";
static const char title_end[] = "\x1b\\";
static const char snake[] = "\xf0\x9f\x90\x8d";  // U+1F40D
static const char separator[] = " | ";

static bool _suspended;
static bool _forced_dirty;
static void (*_run_state_field)(void);
static background_callback_t status_bar_background_cb;

static void status_bar_background(void *data) {
    if (_suspended) {
        return;
    }
    if (_forced_dirty || supervisor_web_workflow_status_dirty()) {
        supervisor_status_bar_update();
    }
}

void supervisor_status_bar_init(void (*run_state_field)(void)) {
    _run_state_field = run_state_field;
    shared_module_supervisor_status_bar_obj.console = true;
    shared_module_supervisor_status_bar_obj.display = true;
    status_bar_background_cb.fun = status_bar_background;
    status_bar_background_cb.data = nullptr;
}

void supervisor_status_bar_request_update(bool force) {
    if (force) {
        _forced_dirty = true;
    }
    background_callback_add(&status_bar_background_cb, status_bar_background, nullptr);
}

void supervisor_status_bar_update(void) {
    if (_suspended) {
        supervisor_status_bar_request_update(true);
        return;
    }
    _forced_dirty = false;
    supervisor_status_bar_obj_t *bar = &shared_module_supervisor_status_bar_obj;
    bar->updated = true;
    bool no_console = !bar->console || !serial_connected();
    // A channel already switched off stays off for the bar too.
    bool console_was = serial_console_write_disable(true);
    bool display_was = serial_display_write_disable(true);
    serial_console_write_disable(console_was || no_console);
    serial_display_write_disable(display_was || !bar->display);

    serial_write(title_start);
    serial_write(snake);
    supervisor_web_workflow_status();
    serial_write(separator);
    if (_run_state_field != nullptr) {
        _run_state_field();
    }
    serial_write(separator);
    serial_write(firmware_version);
    serial_write(title_end);

    serial_console_write_disable(console_was);
    serial_display_write_disable(display_was);
}

void supervisor_status_bar_clear(void) {
    if (_suspended) {
        return;
    }
    serial_write(title_start);
    serial_write(title_end);
}

void supervisor_status_bar_suspend(void) {
    _suspended = true;
}

void supervisor_status_bar_resume(void) {
    _suspended = false;
    // Queued without forcing: the bar is redrawn only if an update was forced meanwhile or the
    // workflow status is dirty.
    background_callback_add(&status_bar_background_cb, status_bar_background, nullptr);
}

bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self) {
    return self->console;
}

// The old title is cleared on the console alone, before the setting changes what the bar reaches.
void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->console == enabled) {
        return;
    }
    // With nothing drawn yet there is no old title to erase.
    if (self->updated) {
        bool display_was = serial_display_write_disable(true);
        supervisor_status_bar_clear();
        serial_display_write_disable(display_was);
    }
    self->console = enabled;
    supervisor_status_bar_update();
}

bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self) {
    return self->display;
}

void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled) {
    if (self->display == enabled) {
        return;
    }
    if (self->updated) {
        // The display's line has its own clear call, so no empty title is sent and the console
        // keeps its bar until the update below.
        supervisor_terminal_clear_status_bar();
    }
    self->display = enabled;
    supervisor_status_bar_update();
}
