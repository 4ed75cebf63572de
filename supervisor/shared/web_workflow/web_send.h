// Sending on the web workflow's non-blocking sockets: every byte, waiting (4 ms at a time) while the
// socket's buffer is full, giving up when the peer goes or a send fails.
#pragma once
#include <stdbool.h>
#include <stddef.h>

// flush: no delay for these bytes (the option is set for the send and cleared after). False on failure.
bool web_send_raw(int socket, bool flush, const void *buffer, size_t length);
