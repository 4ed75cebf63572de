// The world's serial peers (sim/world_file.h's [[uart]] parts) on the board's lines.
#pragma once
#include <stddef.h>
#include "sim/world_file.h"

// Wires the part (the index-th uart of the world, which must outlive the board) to its lines and starts it;
// false after saying on stderr why it could not (a pseudo-terminal that cannot be made).
bool sim_world_uart_start(const sim_world_uart_t *part, size_t index);
