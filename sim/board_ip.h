// The test hook that puts the board on the simulated network without the radio: the station up with a
// given address on the loopback range and its gateway, as if it had joined a network.
#pragma once
#include <stdbool.h>
#include <stdint.h>

// text "127.0.K.N" (N 2..254) into *addr (host order; addr may be null): false when it is not that.
bool sim_parse_board_ip(const char *text, uint32_t *addr);
// Brings the station up with the address, netmask 255.255.255.0 and gateway 127.0.K.1.
void sim_set_board_ip(const char *text);
