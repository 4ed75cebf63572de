// The web workflow: with Wi-Fi settings and an API password in settings.toml, an HTTP/1.1 server run
// from background callbacks on the main thread, one request per connection, one connection at a time.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Start-up and every interpreter start and teardown: joins the network and (re)opens the listening
// socket when the settings ask for it; true while the server runs.
bool supervisor_start_web_workflow(void);
// Any thread: queues the workflow's background callback while the server runs (the socket layer's
// wake-up reaches it through supervisor_workflow_request_background, supervisor/faces/workflow_background.cpp).
void web_workflow_request_background(void);
// The workflow's background callback.
void supervisor_web_workflow_background(void *data);
// The status-bar field's text ("127.0.5.2", "127.0.5.2:8080", "Wi-Fi: off", "Wi-Fi: No IP", ...).
void web_workflow_status_text(char *out, size_t size);
bool web_workflow_status_changed(void);
void web_workflow_status_shown(void);
