// Weak stand-ins for the status bar's fields until the web workflow and the run loop provide them:
// no workflow (an empty field, never changed) and an empty run-state field.
#include "supervisor/shared/status_bar.h"

__attribute__((weak)) void supervisor_web_workflow_status(void) {}
__attribute__((weak)) bool supervisor_web_workflow_status_dirty(void) { return false; }
__attribute__((weak)) void supervisor_execution_status(void) {}
