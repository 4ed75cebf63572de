// The socket layer's wake-up for the web workflow (supervisor/shared/workflow.h): its sockets may be ready.
// A test program links its own in place of this face library.
#include "supervisor/shared/web_workflow/web_workflow.h"
#include "supervisor/shared/workflow.h"

void supervisor_workflow_request_background(void) {
    web_workflow_request_background();
}
