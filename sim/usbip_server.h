// The simulated board's USB port as a USB/IP server on a loopback address (korvane-sim --usbip).
#pragma once
#include <stdbool.h>

// Parses "[ADDR:]PORT" (ADDR an IPv4 address, 127.0.0.1 when left out). False when it is not one.
bool sim_usbip_parse_address(const char *text, unsigned *addr_be, unsigned short *port);
// Listens there and serves peers on its own threads; false (with the OS's reason on stderr) when the
// address cannot be bound.
bool sim_usbip_start(const char *address);
// The same on a Unix socket at path (the simulator's own computer side, korvane-sim --drive, connects
// there); a file left at path is replaced.
bool sim_usbip_start_unix(const char *path);
