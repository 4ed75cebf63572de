// The web workflow's field of the status bar (supervisor/shared/status_bar.h): its address, or the state
// of the Wi-Fi radio. (The run loop, main/main.cpp, provides the run-state field.)
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/web_workflow/web_workflow.h"

void supervisor_web_workflow_status(void) {
    char text[48];
    web_workflow_status_text(text, sizeof text);
    serial_write(text);
    web_workflow_status_shown();
}

bool supervisor_web_workflow_status_dirty(void) {
    return web_workflow_status_changed();
}
