// The web workflow's field of the status bar (supervisor/shared/status_bar.h) until the web workflow is
// built in: an empty field, never changed. (The run loop, main/main.cpp, provides the run-state field.)
#include "supervisor/shared/status_bar.h"

void supervisor_web_workflow_status(void) {}
bool supervisor_web_workflow_status_dirty(void) { return false; }
