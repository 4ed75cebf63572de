// The status bar: a one-line summary (workflow address, what runs, firmware version) sent as a
// terminal-title escape sequence, and the supervisor.status_bar settings. Relies on the console.
#pragma once
#include <stdbool.h>
#include "py/obj.h"

typedef struct {
    qn_obj_base_t base;
    bool console;  // the bar goes to the console channels
    bool display;  // the bar goes to the display terminal's status line
    bool updated;  // a bar has been drawn since start-up
} supervisor_status_bar_obj_t;

// Static, so the settings survive soft reboots. Defined with its Python type by the supervisor module
// (shared-bindings/supervisor/StatusBar.cpp), which every firmware links.
extern supervisor_status_bar_obj_t shared_module_supervisor_status_bar_obj;

// Resets the settings; run_state_field writes the run loop's field of the bar (the run loop lies above the
// supervisor, so it hands its writer in).
void supervisor_status_bar_init(void (*run_state_field)(void));
// Draws the bar now; while suspended, only asks for a forced update once resumed.
void supervisor_status_bar_update(void);
// Queues a redraw on the background queue: always when force is set, else when the workflow's
// status changed.
void supervisor_status_bar_request_update(bool force);
// While boot.py and the raw prompt run: no title sequence is written.
void supervisor_status_bar_suspend(void);
void supervisor_status_bar_resume(void);
// Writes an empty title, unless suspended.
void supervisor_status_bar_clear(void);

// supervisor.StatusBar's properties.
bool shared_module_supervisor_status_bar_get_console(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_console(supervisor_status_bar_obj_t *self, bool enabled);
bool shared_module_supervisor_status_bar_get_display(supervisor_status_bar_obj_t *self);
void shared_module_supervisor_status_bar_set_display(supervisor_status_bar_obj_t *self, bool enabled);

// The web workflow's field, written to the console by its owner: its address or Wi-Fi state (and whether
// it changed since last shown). The face library kv_face_web_workflow_status.
void supervisor_web_workflow_status(void);
bool supervisor_web_workflow_status_dirty(void);
