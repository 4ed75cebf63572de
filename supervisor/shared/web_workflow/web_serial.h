// The console over the web workflow's WebSocket (/kv/serial/): one client at a time, text frames both
// ways, ping/pong/close answered; typed bytes wait in a small ring, the interrupt character interrupts
// the program. The console reaches it through supervisor/faces/websocket.cpp.
#pragma once
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

void web_serial_init(void);
// Takes over an accepted connection whose upgrade has been answered (closing any earlier client).
void web_serial_handoff(int socket);
bool web_serial_connected(void);
// The client's socket (for watching it), or -1.
int web_serial_socket(void);
// Reads what the client has sent (frames into the ring) and closes the connection on its close frame.
void web_serial_background(void);
uint32_t web_serial_available(void);
int web_serial_read_char(void);  // -1 when nothing is waiting
void web_serial_write(const char *text, size_t length);
