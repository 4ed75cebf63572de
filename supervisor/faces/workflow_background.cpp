// The web workflow's background request while the board has no web workflow: there is nothing to wake.
#include "supervisor/shared/workflow.h"

void supervisor_workflow_request_background(void) {}
