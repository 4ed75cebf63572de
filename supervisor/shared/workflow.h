// What the socket layer asks of the web workflow: to run its background work (its sockets may be ready).
// The face library kv_face_workflow_background until the workflow exists.
#pragma once

// Any thread: queues the workflow's background callback when the workflow is running.
void supervisor_workflow_request_background(void);
